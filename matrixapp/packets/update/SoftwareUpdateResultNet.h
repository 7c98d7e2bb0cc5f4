// The per-device results of a list update (0x4F, long form, 21 + 9 per
// entry): byte 20 all OK (1: every device updated, no entries follow;
// 0: entries follow), then per entry the device's Uid and its fail code
// (SoftwareUpdateFailCode).
#pragma once

#include <vector>

#include "matrixapp/packets/UidPacket.h"

class SoftwareUpdateResultNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x4F;
  static constexpr size_t kFixedSize = 21;
  static constexpr size_t kMaxEntries = 255;

  struct Entry {
    Uid device;
    int32_t failCode = 0;
  };

  // From the unit's own Uid to `destination`; the entries are kept only
  // when not all went well, at most kMaxEntries of them.
  SoftwareUpdateResultNet(const Uid& destination, bool allOk, std::vector<Entry> entries = {});
  // From `size` (at least 4) received bytes: as many whole entries as
  // follow byte 20, whatever the flag.
  SoftwareUpdateResultNet(const uint8_t* bytes, size_t size);

  bool allOk() const { return allOk_; }
  const std::vector<Entry>& entries() const { return entries_; }

  size_t getSize() const override { return kFixedSize + kEntrySize * entries_.size(); }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kAllOkOffset = 20;
  static constexpr size_t kFailCodeInEntry = 8;

  static constexpr size_t kEntrySize = 9;

  bool allOk_ = false;
  std::vector<Entry> entries_;
};

// The switch only sends it; one received does nothing.
class SoftwareUpdateResultNetZor : public SoftwareUpdateResultNet {
 public:
  using SoftwareUpdateResultNet::SoftwareUpdateResultNet;
  int process() override { return 1; }
};
