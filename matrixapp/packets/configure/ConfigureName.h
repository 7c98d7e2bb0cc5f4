// A unit's name (0xC1, 51 bytes): action (20) and the name (21-50). The
// switch answers with its own name (RESPONSE); devices answer the switch's
// GET NAME the same way.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/configure/ConfigurePacket.h"

class ConfigureName : public ConfigurePacket {
 public:
  static constexpr uint8_t kCommand = 0xC1;
  static constexpr size_t kSize = 51;

  ConfigureName(const Uid& destination, uint32_t action, const WideName& name);
  // From `size` (at least 4) received bytes.
  ConfigureName(const uint8_t* bytes, size_t size);

  const WideName& name() const { return name_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kNameOffset = 21;
  WideName name_;
};

// GET: answered with the unit's name to the asker on the arrival port.
// SET: the unit takes the name (in memory and in the EEPROM) only when the
// packet is addressed to it and the change rule admits the sender; either
// way the answer is the unit's name as it is then.
// RESPONSE: a device told its name. A connected switch, pod or station
// (by the sender's family) is reported to discovery for the arrival port;
// a sender that is not connected is ignored; any other family is refused
// with a line under switch 1 (result 0). Other actions do nothing (0).
class ConfigureNameZor : public ConfigureName {
 public:
  using ConfigureName::ConfigureName;
  int process() override;

 private:
  int nameReported();
};
