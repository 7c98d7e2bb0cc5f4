/*
 * Turns packets into bytes for the transmitter, reads and writes their four-byte header, and
 * prints them for diagnosis. Sending runs from printAndSend() or send() through toBytes(), where
 * getSize() sizes the buffer and byteize() fills it, to queueBytes(). Printing and tracing each
 * check their own debug level.
 */
#include "matrixapp/packets/Packet.h"

#include <sys/time.h>

#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/packets/PaxonPrinterZor.h"

void traceTransfer(const char* what, uint32_t command, PortNumber port) {
  timeval now{};
  gettimeofday(&now, nullptr);
  Diag() << " Time [" << now.tv_sec << "." << now.tv_usec << "]" << what << std::hex
         << std::uppercase << (command & 0xFF) << "] on Port 0x" << port;
}

// The address bytes carry the length of what follows the first three bytes: a total of 300 gives
// 297, stored as 0x01 and 0x29. Totals below 3 give 0 instead of wrapping.
void Packet::setExtendedLength(size_t total) {
  uint16_t length = total < 3 ? 0 : static_cast<uint16_t>(total - 3);
  address0_ = static_cast<uint8_t>(length >> 8);
  address1_ = static_cast<uint8_t>(length);
  cmdSize_ = kLongFormMarker;
}

// The caller must supply at least four readable bytes, as no length is checked here.
void Packet::parseHeader(const uint8_t* bytes) {
  address0_ = bytes[0];
  address1_ = bytes[1];
  cmdSize_ = bytes[2];
  type_ = bytes[3];
  replicate_ = false;
}

void Packet::writeHeader(uint8_t* out) const {
  out[0] = address0_;
  out[1] = address1_;
  out[2] = cmdSize_;
  out[3] = static_cast<uint8_t>(type_);
}

std::vector<uint8_t> Packet::toBytes() const {
  std::vector<uint8_t> bytes(getSize(), 0);  // bytes a class leaves unwritten go as 0
  // byteize() is given no length, so getSize() must cover everything it writes.
  byteize(bytes.data());
  return bytes;
}

void Packet::send(PortNumber port) const { send(port, Transmitter::instance()); }

void Packet::send(PortNumber port, Transmitter& transmitter) const {
  std::vector<uint8_t> bytes = toBytes();
  transmitter.queueBytes(port, bytes.size(), bytes.data());
  if (Debug::on(PAXON_LEVEL1)) traceTransfer(" Tx packet 0x[", type_, port);
}

void Packet::printHeader(std::ostream& out) const {
  // Without the unsigned casts the byte fields would print as characters. The size is decimal, the
  // rest hex.
  out << std::uppercase << std::hex << std::setfill('0') << "Header[0x" << std::setw(2)
      << unsigned{address0_} << ":0x" << std::setw(2) << unsigned{address1_} << ":" << std::dec
      << std::setw(2) << unsigned{cmdSize_} << ":0x" << std::hex << std::setw(2) << (type_ & 0xFF)
      << "]" << std::setfill(' ') << std::dec;
}

bool Packet::printPrefix(std::ostream& out, uint32_t mask, const char* prefix) const {
  // False tells the caller that nothing was printed.
  if (mask == 0) return false;
  out << prefix;
  if (mask & PacketPrintMask::HEADER) printHeader(out);
  return true;
}

void printAndSend(const Packet& packet, PortNumber port) {
  printAndSend(packet, port, Transmitter::instance());
}

void printAndSend(const Packet& packet, PortNumber port, Transmitter& transmitter) {
  if (Debug::on(PAXON_LEVEL2)) PaxonPrinterZor::instance().print(&packet);
  packet.send(port, transmitter);
}
