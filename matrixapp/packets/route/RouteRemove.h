// A route is taken down (0x56, 36 bytes): the station's and the server
// pod's Uid. It comes from either end and is passed on towards the other.
#pragma once

#include "matrixapp/packets/route/RouteUidPairPacket.h"

class RouteRemove : public RouteUidPairPacket {
 public:
  static constexpr uint8_t kCommand = 0x56;

  // From the unit's own Uid to `destination`.
  RouteRemove(const Uid& destination, const Uid& kiv, const Uid& cip)
      : RouteUidPairPacket(kCommand, destination, kiv, cip) {}
  RouteRemove(const uint8_t* bytes, size_t size) : RouteUidPairPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

// Hands the removal, with the Uids of its body, to the route handler.
class RouteRemoveZor : public RouteRemove {
 public:
  using RouteRemove::RouteRemove;
  int process() override;
};
