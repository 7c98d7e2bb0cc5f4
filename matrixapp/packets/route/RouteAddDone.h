// A completed route as a report (0x5C, 62 bytes): the path and modes of a
// RouteAdd, then three switch Uids (bytes 30-53) and the server pod's Uid
// (54-61). The switch neither builds it from received bytes nor sends it.
#pragma once

#include <array>

#include "matrixapp/packets/route/RoutePathPacket.h"

class RouteAddDone : public RoutePathPacket {
 public:
  static constexpr uint8_t kCommand = 0x5C;
  static constexpr size_t kSize = 62;
  using SwitchUids = std::array<Uid, 3>;

  // From the unit's own Uid to `destination`.
  RouteAddDone(const Uid& destination, const RoutePath& path, int32_t keymse, int32_t video,
               const SwitchUids& switches, const Uid& cip);
  RouteAddDone(const uint8_t* bytes, size_t size);

  const SwitchUids& switches() const { return switches_; }
  const Uid& cip() const { return cip_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kSwitchesOffset = 30;
  static constexpr size_t kCipOffset = 54;

  SwitchUids switches_;
  Uid cip_;
};

class RouteAddDoneZor : public RouteAddDone {
 public:
  using RouteAddDone::RouteAddDone;
  int process() override { return 1; }
};
