// Route information is on its way (0x54, 21 bytes): a time at byte 20. The
// facade can send it; nothing in the switch does, and on receipt it is
// ignored.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RouteInfoPending : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x54;
  static constexpr size_t kSize = 21;

  // From the unit's own Uid to `destination`.
  RouteInfoPending(const Uid& destination, uint8_t time);
  RouteInfoPending(const uint8_t* bytes, size_t size);

  uint8_t time() const { return time_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Ends without a line end.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTimeOffset = 20;

  uint8_t time_ = 0;
};

class RouteInfoPendingZor : public RouteInfoPending {
 public:
  using RouteInfoPending::RouteInfoPending;
  int process() override { return 1; }
};
