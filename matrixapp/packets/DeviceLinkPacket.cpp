/*
 * Stores everything after the header as one byte vector, from which size, serialised form and
 * field access are derived. Received packets are padded or cut to the body size the derived class
 * asks for.
 */
#include "matrixapp/packets/DeviceLinkPacket.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"

DeviceLinkPacket::DeviceLinkPacket(uint8_t command, std::vector<uint8_t> body)
    : Packet(kDeviceLinkAddress, command), body_(std::move(body)) {
  // Must follow the setting of body_, because getSize() counts its bytes.
  setLength(getSize());
}

DeviceLinkPacket::DeviceLinkPacket(const uint8_t* bytes, size_t size, size_t bodySize)
    : body_(bodySize) {
  parseHeader(bytes);
  for (size_t i = 0; i < bodySize; ++i) body_[i] = receivedByte(bytes, size, kHeaderSize + i);
}

size_t DeviceLinkPacket::receivedStreamBodySize(const uint8_t* bytes, size_t size) {
  constexpr size_t kLeadingBytes = 1;
  // The length byte is the packet size less 3, and header plus leading byte take 5, so the stream
  // has byte 2 less 2 bytes. With byte 2 = 7 and 8 bytes received, 5 are claimed but 3 are there,
  // giving a body of 4.
  const size_t claimed = bytes[2] > 2 ? bytes[2] - 2u : 0u;
  const size_t received =
      size > kHeaderSize + kLeadingBytes ? size - kHeaderSize - kLeadingBytes : 0;
  return kLeadingBytes + std::min(claimed, received);
}

std::vector<uint8_t> DeviceLinkPacket::streamBody(uint8_t leading,
                                                  const std::vector<uint8_t>& stream) {
  // Leaves room for at most 250 stream bytes: 4 + 1 + 250 = 255.
  if (kHeaderSize + 1 + stream.size() > kMaxSize) {
    DIAG_IF(CRITICAL_ERRORS) << " DeviceLinkPacket::streamBody() - Error size " << stream.size()
                             << " out of bounds";
    return {0};
  }
  std::vector<uint8_t> body{leading};
  body.insert(body.end(), stream.begin(), stream.end());
  return body;
}

void DeviceLinkPacket::normaliseFlag(size_t index) {
  if (index < body_.size()) body_[index] = body_[index] ? 1 : 0;
}

// The caller's buffer must hold getSize() bytes.
void DeviceLinkPacket::byteize(uint8_t* out) const {
  writeHeader(out);
  std::copy(body_.begin(), body_.end(), out + kHeaderSize);
}

void DeviceLinkPacket::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, prefix())) return;
  if (mask & PacketPrintMask::INFO) printInfo(out);
  out << "\n";
}

void DeviceLinkPacket::printInfo(std::ostream& out) const { out << " Info: None"; }

bool DeviceLinkPacket::answersOn(PortNumber port) {
  DynamicDB& db = DynamicDB::instance();
  return db.isKivSidePort(port) || db.isCipSidePort(port) || port == kTcpPort;
}
