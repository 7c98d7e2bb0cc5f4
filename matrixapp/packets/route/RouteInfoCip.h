// Cip in the name: a server pod.
// A server pod that takes part in routing accepts a route request (0x51,
// 22 bytes): destination the station, source the pod, both modes.
#pragma once

#include "matrixapp/packets/route/RouteModesPacket.h"

class RouteInfoCip : public RouteModesPacket {
 public:
  static constexpr uint8_t kCommand = 0x51;

  RouteInfoCip(const Uid& destination, const Uid& source, int32_t keymse, int32_t video)
      : RouteModesPacket(kCommand, destination, source, keymse, video) {}
  RouteInfoCip(const uint8_t* bytes, size_t size) : RouteModesPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

// Starts the route path with the pod's own number of the link and this
// port (a far-end number of 0 is left out) and hands it to the route
// handler as route information.
class RouteInfoCipZor : public RouteInfoCip {
 public:
  using RouteInfoCip::RouteInfoCip;
  int process() override;
};
