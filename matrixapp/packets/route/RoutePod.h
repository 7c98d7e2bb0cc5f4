// Who holds the keyboard and mouse of a dual-input server pod (0x57, 21
// bytes): a purpose at byte 20 (RoutePodPurpose). A station asks with it,
// the pod or a switch answers with it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class RoutePod : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x57;
  static constexpr size_t kSize = 21;

  RoutePod(const Uid& destination, const Uid& source, int32_t purpose);
  RoutePod(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;

  int32_t purpose_ = 0;
};

// From a station port a request for the pod (destination the pod, source
// the station); from any other port the answer (destination the station,
// source the pod), granted for every purpose but 0.
class RoutePodZor : public RoutePod {
 public:
  using RoutePod::RoutePod;
  int process() override;
};
