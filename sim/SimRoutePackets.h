// Route packets as simulated stations send them and tests read them, byte
// by byte and without matrixapp's packet classes.
#pragma once

#include <cstdint>

#include "sim/SimPackets.h"

namespace sim {

namespace route {
constexpr uint8_t kRequest = 0x50;
constexpr uint8_t kInfoCip = 0x51;
constexpr uint8_t kInfo = 0x52;
constexpr uint8_t kRefuse = 0x53;
constexpr uint8_t kUnlock = 0x55;
constexpr uint8_t kFirstCommand = 0x50;
constexpr uint8_t kLastCommand = 0x5D;

// Modes of a route.
constexpr uint8_t kNone = 0;
constexpr uint8_t kShared = 1;
constexpr uint8_t kPrivate = 2;
constexpr uint8_t kBios = 3;

// Byte 21 of a refusal.
constexpr uint8_t kPathNotAvailable = 5;
constexpr uint8_t kZorBusy = 7;

// Byte offsets of the fields a test reads.
constexpr size_t kRefuseReasonOffset = 21;
constexpr size_t kInfoPathOffset = 20;
constexpr size_t kPathSize = 8;
}  // namespace route

// A station's request for a route to `pod`.
Bytes routeRequest(const Bytes& pod, const Bytes& station, uint8_t keymse, uint8_t video);
// A station gives its request up.
Bytes routeUnlock(const Bytes& pod, const Bytes& station);
// Whether `packet` is one of the route family's (0x50 to 0x5D).
bool isRoutePacket(const Bytes& packet);

}  // namespace sim
