// A station switched to a server (0x95, 118 bytes): type, the server pod's
// Uid (21-28) and name (29-58), the user station's Uid (59-66), the user
// name (67-96), the result (97) and a 20-byte VCM settings block (98-117)
// that is carried as it is. Only received here.
#pragma once

#include <array>

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventSwitch : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x95;
  static constexpr size_t kSize = 118;
  static constexpr size_t kVcmSize = 20;
  using VcmSettings = std::array<uint8_t, kVcmSize>;

  EventSwitch(const Uid& destination, uint32_t type, const Uid& pod, const WideName& podName,
              const Uid& station, const WideName& user, uint32_t result, const VcmSettings& vcm);
  // From `size` (at least 4) received bytes.
  EventSwitch(const uint8_t* bytes, size_t size);

  const Uid& pod() const { return pod_; }
  const WideName& podName() const { return podName_; }
  const Uid& station() const { return station_; }
  const WideName& user() const { return user_; }
  uint32_t result() const { return result_; }
  const VcmSettings& vcm() const { return vcm_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPodOffset = 21;
  static constexpr size_t kPodNameOffset = 29;
  static constexpr size_t kStationOffset = 59;
  static constexpr size_t kUserOffset = 67;
  static constexpr size_t kResultOffset = 97;
  static constexpr size_t kVcmOffset = 98;
  Uid pod_;
  WideName podName_;
  Uid station_;
  WideName user_;
  uint32_t result_ = 0;
  VcmSettings vcm_{};
};

class EventSwitchZor : public EventSwitch {
 public:
  using EventSwitch::EventSwitch;
  int process() override { return 1; }
};
