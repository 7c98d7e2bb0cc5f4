// A station asks for a route to a server pod (0x50, 22 bytes): destination
// the pod, source the station, the keyboard/mouse and the video mode
// wanted. Switches pass it on towards the pod.
#pragma once

#include "matrixapp/packets/route/RouteModesPacket.h"

class RouteRequest : public RouteModesPacket {
 public:
  static constexpr uint8_t kCommand = 0x50;

  RouteRequest(const Uid& destination, const Uid& source, int32_t keymse, int32_t video)
      : RouteModesPacket(kCommand, destination, source, keymse, video) {}
  RouteRequest(const uint8_t* bytes, size_t size) : RouteModesPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

// Queues the request with the route handler; taken only from a station
// port (a station or a switch above this one).
class RouteRequestZor : public RouteRequest {
 public:
  using RouteRequest::RouteRequest;
  int process() override;
};
