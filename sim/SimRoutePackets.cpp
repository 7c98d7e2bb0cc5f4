#include "sim/SimRoutePackets.h"

namespace sim {

Bytes routeRequest(const Bytes& pod, const Bytes& station, uint8_t keymse, uint8_t video) {
  return addressedPacket(route::kRequest, pod, station, {keymse, video});
}

Bytes routeUnlock(const Bytes& pod, const Bytes& station) {
  return addressedPacket(route::kUnlock, pod, station, {0});
}

bool isRoutePacket(const Bytes& packet) {
  const uint8_t command = commandOf(packet);
  return command >= route::kFirstCommand && command <= route::kLastCommand;
}

}  // namespace sim
