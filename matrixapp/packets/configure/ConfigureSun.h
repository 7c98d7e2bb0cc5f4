// A keyboard country layout (0xC2, 22 bytes): action (20) and the layout
// (21). The switch keeps none: receiving it does nothing.
#pragma once

#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureSun : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC2;
  static constexpr size_t kSize = 22;

  ConfigureSun(const Uid& destination, uint32_t action, uint32_t layout);
  // From `size` (at least 4) received bytes.
  ConfigureSun(const uint8_t* bytes, size_t size);

  uint32_t layout() const { return layout_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Leaves the line open, as the packet printer expects of this class.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kLayoutOffset = 21;
  uint32_t layout_ = 0;
};

class ConfigureSunZor : public ConfigureSun {
 public:
  using ConfigureSun::ConfigureSun;
  int process() override { return 0; }
};
