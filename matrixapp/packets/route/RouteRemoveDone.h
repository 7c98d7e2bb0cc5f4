// A removed route as a report (0x5D, 36 bytes): the station's and the
// server pod's Uid. The switch neither builds it from received bytes nor
// sends it.
#pragma once

#include "matrixapp/packets/route/RouteUidPairPacket.h"

class RouteRemoveDone : public RouteUidPairPacket {
 public:
  static constexpr uint8_t kCommand = 0x5D;

  // From the unit's own Uid to `destination`.
  RouteRemoveDone(const Uid& destination, const Uid& kiv, const Uid& cip)
      : RouteUidPairPacket(kCommand, destination, kiv, cip) {}
  RouteRemoveDone(const uint8_t* bytes, size_t size) : RouteUidPairPacket(bytes, size) {}

  void print(std::ostream& out, uint32_t mask) const override;
};

class RouteRemoveDoneZor : public RouteRemoveDone {
 public:
  using RouteRemoveDone::RouteRemoveDone;
  int process() override { return 1; }
};
