// A device's new name (0x65, 58 bytes): device Uid (20-27), name (28-57).
// Nothing is changed by it; it is only answered.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseUpdateName : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x65;
  static constexpr size_t kSize = 58;

  DatabaseUpdateName(const Uid& destination, const Uid& device, const WideName& name);
  // From `size` (at least 4) received bytes.
  DatabaseUpdateName(const uint8_t* bytes, size_t size);

  const Uid& device() const { return device_; }
  const WideName& name() const { return name_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // No line end.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kDeviceOffset = 20;
  static constexpr size_t kNameOffset = 28;
  Uid device_;
  WideName name_;
};

// Answered with CHANGED NAME, result 1.
class DatabaseUpdateNameZor : public DatabaseUpdateName {
 public:
  using DatabaseUpdateName::DatabaseUpdateName;
  int process() override;
};
