// The progress of a firmware update (0x44, 23 bytes): asked for with GET,
// reported with RESPONSE. Byte 20 action, byte 21 total percentage, byte 22
// the low byte of the port whose update is reported (0 for none).
#pragma once

#include "matrixapp/packets/UidPacket.h"

class SoftwareUpdateStatus : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x44;
  static constexpr size_t kSize = 23;

  // From the unit's own Uid to `destination`.
  SoftwareUpdateStatus(const Uid& destination, int32_t action, uint8_t percentage,
                       int32_t devicePort);
  // From `size` (at least 4) received bytes.
  SoftwareUpdateStatus(const uint8_t* bytes, size_t size);

  int32_t action() const { return action_; }
  uint8_t percentage() const { return percentage_; }
  int32_t devicePort() const { return devicePort_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kActionOffset = 20;
  static constexpr size_t kPercentageOffset = 21;
  static constexpr size_t kPortOffset = 22;

  int32_t action_ = 0;
  uint8_t percentage_ = 0;
  int32_t devicePort_ = 0;
};

// A GET goes to the update coordinator from a sender the change rule
// admits (others get REFUSE_INVALID: a status request may move the update
// cycle on); SET and RESPONSE are ignored.
class SoftwareUpdateStatusZor : public SoftwareUpdateStatus {
 public:
  using SoftwareUpdateStatus::SoftwareUpdateStatus;
  int process() override;
};
