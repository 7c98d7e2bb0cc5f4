/*
 * Converts discovery packets to and from bytes and answers queries. The address stays an array in
 * wire order, which byteize() and print() use directly, while address() folds it into one number
 * for the UDP reply. process() picks the reply's transport from the port the query came in on.
 */
#include "matrixapp/packets/system/SystemDiscovery.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/system/SystemNames.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemDiscovery::SystemDiscovery(const Uid& destination, uint32_t purpose, const Address& address,
                                 uint16_t port)
    : UidPacket(kApplicationAddress, kCommand),
      purpose_(purpose),
      address_(address),
      portNumber_(port) {
  setLength(kSize);
  setUids(destination);
}

// The high byte of the port comes first: 0x1F then 0x90 gives 0x1F90, or 8080.
SystemDiscovery::SystemDiscovery(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)),
      portNumber_(static_cast<uint16_t>((receivedByte(bytes, size, kPortOffset) << 8) |
                                        receivedByte(bytes, size, kPortOffset + 1))) {
  parseHeaderAndUids(bytes, size);
  for (size_t i = 0; i < address_.size(); ++i)
    address_[i] = receivedByte(bytes, size, kAddressOffset + i);
}

uint32_t SystemDiscovery::address() const {
  uint32_t value = 0;
  for (uint8_t b : address_) value = (value << 8) | b;
  return value;
}

void SystemDiscovery::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  for (size_t i = 0; i < address_.size(); ++i) out[kAddressOffset + i] = address_[i];
  out[kPortOffset] = static_cast<uint8_t>(portNumber_ >> 8);
  out[kPortOffset + 1] = static_cast<uint8_t>(portNumber_);
}

void SystemDiscovery::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemDiscovery        : ")) return;
  printUids(out, mask);
  // The line end belongs to the information part, so without INFO the line is left open.
  if (!(mask & PacketPrintMask::INFO)) return;
  // The bytes are widened to unsigned because a stream would otherwise print a uint8_t as a
  // character.
  out << " Info: Purpose[" << SystemNames::discoveryPurpose(purpose_) << "] Ip[" << std::dec
      << unsigned{address_[0]} << "." << unsigned{address_[1]} << "." << unsigned{address_[2]}
      << "." << unsigned{address_[3]} << "] Port[" << portNumber_ << "]\n";
}

int SystemDiscoveryZor::process() {
  if (purpose() != RUR_QUERY) return 0;
  SystemSends& sender = SystemSends::instance();
  if (port() == kTcpPort)
    sender.replyDiscovery(port(), source());
  else
    sender.replyDiscoveryUdp(source(), address());
  return 1;
}
