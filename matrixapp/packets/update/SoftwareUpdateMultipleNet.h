// Starts, cancels and closes the update of a list of devices (0x4E, long
// form, 22 + 8 per device): byte 20 the purpose (SoftwareUpdatePurpose),
// byte 21 the update type (0 one device after another, anything else all
// at once), then the devices' Uids.
#pragma once

#include <vector>

#include "matrixapp/packets/UidPacket.h"

class SoftwareUpdateMultipleNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x4E;
  static constexpr size_t kFixedSize = 22;
  static constexpr size_t kMaxDevices = 255;

  // From the unit's own Uid to `destination`; devices beyond kMaxDevices
  // are left out.
  SoftwareUpdateMultipleNet(const Uid& destination, int32_t purpose, bool parallel,
                            std::vector<Uid> devices = {});
  // From `size` (at least 4) received bytes: as many whole Uids as follow
  // byte 21; bytes of the fixed fields not received read as 0.
  SoftwareUpdateMultipleNet(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }
  bool parallel() const { return parallel_; }
  const std::vector<Uid>& devices() const { return devices_; }
  // The listed devices, each once, in the order they are first listed.
  std::vector<Uid> distinctDevices() const;

  size_t getSize() const override { return kFixedSize + kUidSize * devices_.size(); }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kTypeOffset = 21;

  static constexpr size_t kUidSize = 8;

  int32_t purpose_ = 0;
  bool parallel_ = false;
  std::vector<Uid> devices_;
};

// Every purpose goes to the update coordinator, only from a sender the
// change rule admits (others get REFUSE_INVALID): each may move the
// update cycle on.
class SoftwareUpdateMultipleNetZor : public SoftwareUpdateMultipleNet {
 public:
  using SoftwareUpdateMultipleNet::SoftwareUpdateMultipleNet;
  int process() override;
};
