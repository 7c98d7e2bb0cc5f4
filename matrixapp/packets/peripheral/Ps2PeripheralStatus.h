// The state of a station's keyboard and mouse, addressed by Uid (0xA9, 29
// bytes): nine status bytes from byte 20: keyboard mode, LEDs on,
// typematic rate; mouse status, prompt, scale normal, scroll driver type,
// resolution, sample rate.
#pragma once

#include <array>
#include <vector>

#include "matrixapp/packets/UidPacket.h"

class Ps2PeripheralStatus : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0xA9;
  static constexpr size_t kSize = 29;
  static constexpr size_t kStatusBytes = 9;

  // From the unit's own Uid to `destination`, with the first nine of
  // `status` (missing ones are 0).
  Ps2PeripheralStatus(const Uid& destination, const std::vector<uint8_t>& status);
  // From `size` (at least 4) received bytes; bytes not received read as 0.
  Ps2PeripheralStatus(const uint8_t* bytes, size_t size);

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Leaves the stream in upper-case hexadecimal.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  std::array<uint8_t, kStatusBytes> status_{};
};

// Only a station acts on the status: the switch notes it and does nothing.
class Ps2PeripheralStatusZor : public Ps2PeripheralStatus {
 public:
  using Ps2PeripheralStatus::Ps2PeripheralStatus;
  int process() override;
};
