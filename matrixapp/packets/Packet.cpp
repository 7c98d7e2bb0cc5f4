#include "matrixapp/packets/Packet.h"

#include <iomanip>

#include "matrixapp/core/Debug.h"

void Packet::setExtendedLength(size_t total) {
  uint16_t length = total < 3 ? 0 : static_cast<uint16_t>(total - 3);
  address0_ = static_cast<uint8_t>(length >> 8);
  address1_ = static_cast<uint8_t>(length);
  cmdSize_ = kLongFormMarker;
}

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
  byteize(bytes.data());
  return bytes;
}

void Packet::printHeader(std::ostream& out) const {
  out << std::uppercase << std::hex << std::setfill('0') << "Header[0x" << std::setw(2)
      << unsigned{address0_} << ":0x" << std::setw(2) << unsigned{address1_} << ":" << std::dec
      << std::setw(2) << unsigned{cmdSize_} << ":0x" << std::hex << std::setw(2) << (type_ & 0xFF)
      << "]" << std::setfill(' ') << std::dec;
}

bool isUidPacketType(uint32_t c) {
  return (c >= 0x44 && c <= 0x59) || (c >= 0x5C && c <= 0x6F) || (c >= 0x72 && c <= 0x74) ||
         (c >= 0x80 && c <= 0x93) || c == 0x95 || c == 0x96 || (c >= 0xA4 && c <= 0xA6) ||
         (c >= 0xA8 && c <= 0xAB) || (c >= 0xC0 && c <= 0xC7);
}

bool isNetPacketType(uint32_t c) {
  switch (c) {
    case 0x4C:
    case 0x4E:
    case 0x4F:
    case 0x67:
    case 0x69:
    case 0x6B:
    case 0x6D:
    case 0x6E:
    case 0xC7:
      return true;
    default:
      return false;
  }
}

bool isRoutePacketType(uint32_t c) { return c >= 0x50 && c <= 0x59; }

bool isEventPacketType(uint32_t c) { return c >= 0x90 && c <= 0x96; }

bool isInterceptedPacket(uint32_t cmd, const uint8_t* bytes, size_t length) {
  auto at = [&](size_t i) { return i < length ? bytes[i] : 0; };
  return (cmd == 0x80 && at(21) == 12) || (cmd == 0x60 && at(20) == 5);
}
