// A unit's Uid (0xC3, 29 bytes): action (20) and the Uid (21-28). The
// switch answers GET UID with its own.
#pragma once

#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureUid : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC3;
  static constexpr size_t kSize = 29;

  ConfigureUid(const Uid& destination, uint32_t action, const Uid& uid);
  // From `size` (at least 4) received bytes.
  ConfigureUid(const uint8_t* bytes, size_t size);

  const Uid& uid() const { return uid_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Leaves the line open, as the packet printer expects of this class.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUidOffset = 21;
  Uid uid_;
};

// SET: the EEPROM takes the new Uid, which the unit uses from its next
// start, only when the packet is addressed to this unit, the Uid is a valid
// switch Uid (a broadcast would give every switch the same one) and the
// change rule admits the sender. Either way the answer is the Uid the unit
// goes on with. Other actions do nothing. Result 1.
class ConfigureUidZor : public ConfigureUid {
 public:
  using ConfigureUid::ConfigureUid;
  int process() override;
};
