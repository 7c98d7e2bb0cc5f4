// A route request is given up (0x55, 21 bytes; byte 20 reserved, sent as
// 0): the side that locked a link for it releases it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RouteUnlock : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x55;
  static constexpr size_t kSize = 21;

  // From the unit's own Uid to `destination`.
  explicit RouteUnlock(const Uid& destination);
  RouteUnlock(const uint8_t* bytes, size_t size);

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override { writeHeaderAndUids(out); }
  // Ends without a line end.
  void print(std::ostream& out, uint32_t mask) const override;
};

// Tells the route handler which port gave up.
class RouteUnlockZor : public RouteUnlock {
 public:
  using RouteUnlock::RouteUnlock;
  int process() override;
};
