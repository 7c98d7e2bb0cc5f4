// Asks a server pod for the state of its keyboard and mouse (0xA8, 20
// bytes: 70 70 11 A8, destination and source Uid). The switch only
// receives it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class PeripheralStatusRequest : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0xA8;
  static constexpr size_t kSize = 20;

  // From the unit's own Uid to `destination`.
  explicit PeripheralStatusRequest(const Uid& destination);
  // From `size` (at least 4) received bytes.
  PeripheralStatusRequest(const uint8_t* bytes, size_t size);

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Ends without a line end.
  void print(std::ostream& out, uint32_t mask) const override;
};

// Only a pod acts on the request: the switch notes it and does nothing.
class PeripheralStatusRequestZor : public PeripheralStatusRequest {
 public:
  using PeripheralStatusRequest::PeripheralStatusRequest;
  int process() override;
};
