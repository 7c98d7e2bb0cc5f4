// A debug switch (0xC6, 22 bytes): action (20) and the switch number (21).
#pragma once

#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureDebug : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC6;
  static constexpr size_t kSize = 22;

  ConfigureDebug(const Uid& destination, uint32_t action, uint32_t debugSwitch);
  // From `size` (at least 4) received bytes.
  ConfigureDebug(const uint8_t* bytes, size_t size);

  uint32_t debugSwitch() const { return debugSwitch_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Leaves the line open, as the packet printer expects of this class.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kSwitchOffset = 21;
  uint32_t debugSwitch_ = 0;
};

// SET, when the change rule admits the sender (so the switches that make
// the unit invent servers at its next start are never set from outside
// either): a switch other than 0 is turned on, 0 turns all off, and the
// change is stored in the EEPROM's debug block. Nothing is answered. Other
// actions, or a refused sender, do nothing (0).
class ConfigureDebugZor : public ConfigureDebug {
 public:
  using ConfigureDebug::ConfigureDebug;
  int process() override;
};
