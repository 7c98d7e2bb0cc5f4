// Route information on its way to the station (0x52, 30 bytes):
// destination the station, source the server pod, the path so far and
// both modes. Each switch on the way appends its two hops.
#pragma once

#include "matrixapp/packets/route/RoutePathPacket.h"

class RouteInfo : public RoutePathPacket {
 public:
  static constexpr uint8_t kCommand = 0x52;

  RouteInfo(const Uid& destination, const Uid& source, const RoutePath& path, int32_t keymse,
            int32_t video)
      : RoutePathPacket(kCommand, destination, source, path, keymse, video) {}
  RouteInfo(const uint8_t* bytes, size_t size) : RoutePathPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

// Hands the route information to the route handler.
class RouteInfoZor : public RouteInfo {
 public:
  using RouteInfo::RouteInfo;
  int process() override;
};
