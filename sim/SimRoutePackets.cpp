/*
 * Builds route packets as plain byte vectors and keeps no state between calls. Most builders go
 * through addressedPacket, which takes the destination Uid before the source Uid, so the order of
 * the first two arguments decides the direction. The two CIP status packets carry no Uids and are
 * put together by podStatePacket. confirmationOf works the other way round first: it reads a
 * received packet, then builds the answer from its parts.
 */
#include "sim/SimRoutePackets.h"

namespace sim {

// Named, so that no other file of a unity batch sees these.
namespace route_builders {

constexpr uint8_t kNoChange = 0xFF;
constexpr uint8_t kPort1 = 1;
constexpr uint8_t kOneInput = 1;

Bytes pathAndModes(Bytes path, uint8_t keymse, uint8_t video) {
  // A shorter path is filled up with zeros and a longer one is cut, so the modes keep their place:
  // the path starts at byte 20, and 20 + 8 puts keymse at 28 and video at 29.
  path.resize(route::kPathSize, 0);
  path.push_back(keymse);
  path.push_back(video);
  return path;
}

// A route packet without Uids: 60 60 05, `command`, four field bytes.
Bytes podStatePacket(uint8_t command, const Bytes& fields) {
  // The length byte counts the command and the fields: 1 + 4 gives 5.
  Bytes packet = {0x60, 0x60, static_cast<uint8_t>(1 + fields.size()), command};
  packet.insert(packet.end(), fields.begin(), fields.end());
  return packet;
}

Bytes uidPair(const Bytes& station, const Bytes& pod) {
  Bytes pair = station;
  pair.insert(pair.end(), pod.begin(), pod.end());
  return pair;
}

}  // namespace route_builders

Bytes routeRequest(const Bytes& pod, const Bytes& station, uint8_t keymse, uint8_t video) {
  return addressedPacket(route::kRequest, pod, station, {keymse, video});
}

Bytes routeUnlock(const Bytes& pod, const Bytes& station) {
  return addressedPacket(route::kUnlock, pod, station, {0});
}

Bytes routeInfoCip(const Bytes& station, const Bytes& pod, uint8_t keymse, uint8_t video) {
  return addressedPacket(route::kInfoCip, station, pod, {keymse, video});
}

Bytes routeInfo(const Bytes& station, const Bytes& pod, const Bytes& path, uint8_t keymse,
                uint8_t video) {
  return addressedPacket(route::kInfo, station, pod,
                         route_builders::pathAndModes(path, keymse, video));
}

Bytes routeRefuse(const Bytes& source, const Bytes& station, const Bytes& pod, uint8_t mode,
                  uint8_t reason) {
  // Mode and reason must come before the Uid pair, which puts the reason at byte 21.
  Bytes fields = {mode, reason};
  const Bytes pair = route_builders::uidPair(station, pod);
  fields.insert(fields.end(), pair.begin(), pair.end());
  return addressedPacket(route::kRefuse, station, source, fields);
}

Bytes routeAdd(const Bytes& pod, const Bytes& station, const Bytes& path, uint8_t keymse,
               uint8_t video) {
  return addressedPacket(route::kAdd, pod, station,
                         route_builders::pathAndModes(path, keymse, video));
}

Bytes confirmationOf(const Bytes& info) {
  constexpr size_t kEnd = route::kPathModesOffset + 2;
  // kEnd is 28 + 2 = 30; a shorter packet has no complete modes and gives an empty result. The
  // command byte is not checked here.
  if (info.size() < kEnd) return {};
  const Bytes station(info.begin() + 4, info.begin() + 4 + kUidSize);
  const Bytes pod = sourceOf(info);
  return addressedPacket(route::kAdd, pod, station,
                         Bytes(info.begin() + route::kInfoPathOffset, info.begin() + kEnd));
}

Bytes routeRemove(const Bytes& destination, const Bytes& source, const Bytes& station,
                  const Bytes& pod) {
  return addressedPacket(route::kRemove, destination, source,
                         route_builders::uidPair(station, pod));
}

Bytes routePod(const Bytes& destination, const Bytes& source, uint8_t purpose) {
  return addressedPacket(route::kPod, destination, source, {purpose});
}

Bytes cipStatusGet() {
  return route_builders::podStatePacket(
      route::kCipStatus,
      {request::kGet, route_builders::kNoChange, route_builders::kNoChange, 0xFF});
}

Bytes cipReply(uint8_t active) {
  return route_builders::podStatePacket(
      route::kCipReply,
      {route_builders::kPort1, active, route_builders::kPort1, route_builders::kOneInput});
}

// Both ends count, and so do values without a builder here, such as 0x54.
bool isRoutePacket(const Bytes& packet) {
  const uint8_t command = commandOf(packet);
  return command >= route::kFirstCommand && command <= route::kLastCommand;
}

}  // namespace sim
