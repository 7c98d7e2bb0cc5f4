// An active time (0xC5, 22 bytes): action (20) and the time value (21).
// The switch keeps none: receiving it does nothing.
#pragma once

#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureActiveTime : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC5;
  static constexpr size_t kSize = 22;

  ConfigureActiveTime(const Uid& destination, uint32_t action, uint8_t time);
  // From `size` (at least 4) received bytes.
  ConfigureActiveTime(const uint8_t* bytes, size_t size);

  uint8_t time() const { return time_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Leaves the line open, as the packet printer expects of this class.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kTimeOffset = 21;
  uint8_t time_ = 0;
};

class ConfigureActiveTimeZor : public ConfigureActiveTime {
 public:
  using ConfigureActiveTime::ConfigureActiveTime;
  int process() override { return 0; }
};
