// A notice that a request was invalid (0x80, 21 bytes): the reason (20).
// It shares its command with System, so a received 0x80 is always a
// System; the switch never sends it either, but the class is complete.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class SystemInvalid : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x80;
  static constexpr size_t kSize = 21;
  enum Reason : uint32_t {
    NOT_SUPPORTED = 0,
    INVALID_SIZE = 1,
    PARSE_ERROR = 2,
    INVALID_DESTINATION = 3
  };

  SystemInvalid(const Uid& destination, uint32_t reason);
  // From `size` (at least 4) received bytes.
  SystemInvalid(const uint8_t* bytes, size_t size);

  uint32_t reason() const { return reason_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kReasonOffset = 20;
  uint32_t reason_ = 0;
};

class SystemInvalidZor : public SystemInvalid {
 public:
  using SystemInvalid::SystemInvalid;
  int process() override { return 1; }
};
