/*
 * Sorts packets by fixed tests on the command number and, for intercepted ones, on one body byte;
 * the sets overlap, so 0x93 is both a uid and an event type.
 */
#include "matrixapp/base/PacketFormat.h"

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
  // Bytes past the end read as 0, which equals neither 12 nor 5, so a packet too short for the
  // tested byte does not match.
  auto at = [&](size_t i) { return i < length ? bytes[i] : 0; };
  return (cmd == 0x80 && at(21) == 12) || (cmd == 0x60 && at(20) == 5);
}
