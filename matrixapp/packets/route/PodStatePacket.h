// The switch's exchange with a server pod about its inputs, without Uids
// (8 bytes): three coded bytes at 4, 5 and 6 and a count at 7. The base of
// CipStatus and CipReply, which name the three bytes.
#pragma once

#include "matrixapp/packets/Packet.h"

class PodStatePacket : public Packet {
 public:
  static constexpr size_t kSize = 8;

  uint8_t count() const { return count_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;

 protected:
  PodStatePacket(uint8_t command, int32_t first, int32_t second, int32_t third, uint8_t count);
  // From `size` (at least 4) received bytes; missing fields read as 0.
  PodStatePacket(const uint8_t* bytes, size_t size);

  int32_t first() const { return first_; }
  int32_t second() const { return second_; }
  int32_t third() const { return third_; }

 private:
  static constexpr size_t kFirstOffset = 4;
  static constexpr size_t kSecondOffset = 5;
  static constexpr size_t kThirdOffset = 6;
  static constexpr size_t kCountOffset = 7;

  int32_t first_ = 0;
  int32_t second_ = 0;
  int32_t third_ = 0;
  uint8_t count_ = 0;
};
