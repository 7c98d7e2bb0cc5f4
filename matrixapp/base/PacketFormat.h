// What every layer may know of the application packet format without the
// packet classes: the 4-byte header in its short form (address, address,
// length - 3, command) or long form (16-bit length - 3, 0xFF, command), and
// which commands belong to which class of packets.
#pragma once

#include <cstddef>
#include <cstdint>

// Address-byte values of the short header.
constexpr uint8_t kApplicationAddress = 0x60;
constexpr uint8_t kDeviceLinkAddress = 0x70;
constexpr uint8_t kLongFormMarker = 0xFF;
constexpr size_t kHeaderSize = 4;
constexpr size_t kCommandByte = 3;

// Command-set predicates of the factory and the link and network layers.
bool isUidPacketType(uint32_t cmd);
// Commands sent in the long form (TCP reassembly needs them).
bool isNetPacketType(uint32_t cmd);
bool isRoutePacketType(uint32_t cmd);
bool isEventPacketType(uint32_t cmd);
// Requests the switch answers itself for a pod connected to it: System INFO
// (byte 21 = 12) and Database GET SERVER LIST (byte 20 = 5). `length` bytes
// are readable; bytes beyond it read as 0.
bool isInterceptedPacket(uint32_t cmd, const uint8_t* bytes, size_t length);
