// A configure request (0xC0, 22 bytes): action (20) and purpose (21). The
// switch asks a station for its name with GET NAME and answers GET NAME and
// GET UID about itself.
#pragma once

#include "matrixapp/packets/configure/ConfigurePacket.h"

class Configure : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC0;
  static constexpr size_t kSize = 22;
  enum Purpose : uint32_t { NAME = 1, SUN_COUNTRY = 6, UID = 8, DATE_TIME = 9, ACTIVE_TIME = 10 };

  Configure(const Uid& destination, uint32_t action, uint32_t purpose);
  // From `size` (at least 4) received bytes.
  Configure(const uint8_t* bytes, size_t size);

  uint32_t purpose() const { return purpose_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 21;
  uint32_t purpose_ = 0;
};

// GET NAME is answered with the unit's name (ConfigureName RESPONSE), GET
// UID with its Uid (ConfigureUid RESPONSE), to the asker on the arrival
// port; anything else does nothing (result 0).
class ConfigureZor : public Configure {
 public:
  using Configure::Configure;
  int process() override;
};
