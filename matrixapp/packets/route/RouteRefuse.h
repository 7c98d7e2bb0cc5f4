// A route refused (0x53, 38 bytes): destination the station, the mode
// (byte 20), the reason (21), the station's Uid (22-29) and the server
// pod's (30-37). The switch sends it with its own Uid as source.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RouteRefuse : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x53;
  static constexpr size_t kSize = 38;

  RouteRefuse(const Uid& destination, int32_t keymse, int32_t reason, const Uid& kiv,
              const Uid& cip);
  RouteRefuse(const uint8_t* bytes, size_t size);

  int32_t keymse() const { return keymse_; }
  int32_t reason() const { return reason_; }
  const Uid& kiv() const { return kiv_; }
  const Uid& cip() const { return cip_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kKeymseOffset = 20;
  static constexpr size_t kReasonOffset = 21;
  static constexpr size_t kKivOffset = 22;
  static constexpr size_t kCipOffset = 30;

  int32_t keymse_ = 0;
  int32_t reason_ = 0;
  Uid kiv_;
  Uid cip_;
};

// Hands the refusal, with the station and pod Uids of its body, to the
// route handler.
class RouteRefuseZor : public RouteRefuse {
 public:
  using RouteRefuse::RouteRefuse;
  int process() override;
};
