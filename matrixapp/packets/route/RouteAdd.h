// The station confirms a route (0x58, 30 bytes): destination the server
// pod, source the station, the path it was given and both modes. Each
// switch on the way takes its two hops off and passes the rest on.
#pragma once

#include "matrixapp/packets/route/RoutePathPacket.h"

class RouteAdd : public RoutePathPacket {
 public:
  static constexpr uint8_t kCommand = 0x58;

  RouteAdd(const Uid& destination, const Uid& source, const RoutePath& path, int32_t keymse,
           int32_t video)
      : RoutePathPacket(kCommand, destination, source, path, keymse, video) {}
  RouteAdd(const uint8_t* bytes, size_t size) : RoutePathPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

// Hands the confirmation to the route handler. Taken only from a station
// port whose number is the station-side hop the path names for this
// switch: a station cannot confirm a route through another's input.
class RouteAddZor : public RouteAdd {
 public:
  using RouteAdd::RouteAdd;
  int process() override;
};
