// Route packets as simulated stations, pods and switches send them and
// tests read them, byte by byte and without matrixapp's packet classes.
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
constexpr uint8_t kRemove = 0x56;
constexpr uint8_t kPod = 0x57;
constexpr uint8_t kAdd = 0x58;
constexpr uint8_t kCipStatus = 0x5A;
constexpr uint8_t kCipReply = 0x5B;
constexpr uint8_t kFirstCommand = 0x50;
constexpr uint8_t kLastCommand = 0x5D;

// Modes of a route.
constexpr uint8_t kNone = 0;
constexpr uint8_t kShared = 1;
constexpr uint8_t kPrivate = 2;
constexpr uint8_t kBios = 3;

// Byte 21 of a refusal.
constexpr uint8_t kPathNotAvailable = 5;
constexpr uint8_t kPathIsBusy = 6;
constexpr uint8_t kZorBusy = 7;

// Byte 20 of a RoutePod.
constexpr uint8_t kNoActiveUser = 0x00;
constexpr uint8_t kGrantedPort1 = 0x11;
constexpr uint8_t kMatingCall = 0x99;

// Byte offsets of the fields a test reads.
constexpr size_t kRequestModesOffset = 20;
constexpr size_t kRefuseReasonOffset = 21;
constexpr size_t kInfoPathOffset = 20;
constexpr size_t kPathSize = 8;
constexpr size_t kPathModesOffset = 28;
constexpr size_t kPodPurposeOffset = 20;
}  // namespace route

// A station's request for a route to `pod`.
Bytes routeRequest(const Bytes& pod, const Bytes& station, uint8_t keymse, uint8_t video);
// A station gives its request up.
Bytes routeUnlock(const Bytes& pod, const Bytes& station);
// The route information a pod gives for `station`'s request.
Bytes routeInfoCip(const Bytes& station, const Bytes& pod, uint8_t keymse, uint8_t video);
// Route information from `pod` to `station` over `path` (at most 8 hops).
Bytes routeInfo(const Bytes& station, const Bytes& pod, const Bytes& path, uint8_t keymse,
                uint8_t video);
// A refusal of `station`'s request for `pod`, from `source`.
Bytes routeRefuse(const Bytes& source, const Bytes& station, const Bytes& pod, uint8_t mode,
                  uint8_t reason);
// A station confirms its route to `pod` over `path` (at most 8 hops).
Bytes routeAdd(const Bytes& pod, const Bytes& station, const Bytes& path, uint8_t keymse,
               uint8_t video);
// The confirmation of route information `info` the switch sent a station:
// its path and modes as they came, from the station to the pod.
Bytes confirmationOf(const Bytes& info);
// `station`'s route to `pod` is taken down.
Bytes routeRemove(const Bytes& destination, const Bytes& source, const Bytes& station,
                  const Bytes& pod);
// A RoutePod with `purpose`.
Bytes routePod(const Bytes& destination, const Bytes& source, uint8_t purpose);
// The switch asks a pod (action GET) whether a user is active on it.
Bytes cipStatusGet();
// A pod's answer to it: `active` 0 when nobody is active on it.
Bytes cipReply(uint8_t active);
// Whether `packet` is one of the route family's (0x50 to 0x5D).
bool isRoutePacket(const Bytes& packet);

}  // namespace sim
