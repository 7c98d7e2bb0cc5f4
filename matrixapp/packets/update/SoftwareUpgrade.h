// Starts the update of one device and carries its result (0x4D, 29 bytes):
// byte 20 the purpose or result (SoftwareUpdatePurpose), bytes 21-28 the
// target Uid (in a result: the device the result is for).
#pragma once

#include "matrixapp/packets/UidPacket.h"

class SoftwareUpgrade : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x4D;
  static constexpr size_t kSize = 29;

  // From the unit's own Uid to `destination`.
  SoftwareUpgrade(const Uid& destination, int32_t purpose, const Uid& target);
  // From `size` (at least 4) received bytes.
  SoftwareUpgrade(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }
  const Uid& target() const { return target_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kTargetOffset = 21;

  int32_t purpose_ = 0;
  Uid target_;
};

// By purpose: a START UPGRADE from a sender the change rule admits goes to
// the update coordinator when its target is this unit itself (its Uid,
// never a broadcast), a user station or a server pod; one for any other
// target gets INVALID DEVICE. The coordinator answers the starts it takes. A
// pod's INVALID UPDATE FILE report addressed to this unit from a
// server-side port goes to the coordinator; UPGRADE_ENDED and other purposes are only traced.
class SoftwareUpgradeZor : public SoftwareUpgrade {
 public:
  using SoftwareUpgrade::SoftwareUpgrade;
  int process() override;

  // The result a START UPGRADE from a sender the change rule refuses gets.
  static constexpr int32_t kRefusedResult = 1;  // INVALID DEVICE

 private:
  static constexpr int32_t kNoResult = -1;

  // The result of a START UPGRADE, or -1 when the coordinator took it
  // without one.
  int32_t startUpgrade();
  void takePodReport();
};
