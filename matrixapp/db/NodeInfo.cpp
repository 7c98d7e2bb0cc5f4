/*
 * Converts a cluster node between its fields and the 20-byte big-endian form, compares nodes and
 * prints them. Address and revision share the same 32-bit helpers and dotted output. The port is
 * written as 32 bits but read from the low two bytes.
 */
#include "matrixapp/db/NodeInfo.h"

namespace {

enum : size_t { UID = 0, ADDRESS = 8, PORT = 12, REVISION = 16 };

uint32_t getBe32(const uint8_t* at) {
  // Widened before the shift, since a top byte of 0x80 or more moved up by 24 would reach the sign
  // bit of an int.
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

void putBe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

void printDotted(std::ostream& os, uint32_t value) {
  // 0x0A630001 prints as 10.99.0.1.
  os << (value >> 24) << '.' << ((value >> 16) & 0xFF) << '.' << ((value >> 8) & 0xFF) << '.'
     << (value & 0xFF);
}

}  // namespace

NodeInfo::NodeInfo(const uint8_t* bytes)
    : uid(bytes + UID),
      address(getBe32(bytes + ADDRESS)),
      port(static_cast<uint16_t>(bytes[PORT + 2] << 8 | bytes[PORT + 3])),
      revision(getBe32(bytes + REVISION)) {}

void NodeInfo::toBytes(uint8_t* bytes) const {
  uid.toBytes(bytes + UID);
  putBe32(bytes + ADDRESS, address);
  // Port 9734 becomes 00 00 26 06.
  putBe32(bytes + PORT, port);
  putBe32(bytes + REVISION, revision);
}

bool NodeInfo::operator==(const NodeInfo& other) const {
  return uid == other.uid && address == other.address && port == other.port &&
         revision == other.revision;
}

std::ostream& operator<<(std::ostream& os, const NodeInfo& info) {
  // Saved because std::dec would otherwise stay set on the caller's stream.
  const auto flags = os.flags();
  os << "Uid " << info.uid << std::dec << " IpAddress[";
  printDotted(os, info.address);
  os << "] Port [" << info.port << "] Firmware Rev[";
  printDotted(os, info.revision);
  os << "]";
  os.flags(flags);
  return os;
}
