// The state of a keyboard and a mouse (0x11, 13 bytes), nine status bytes
// from byte 4: keyboard type, mode, LEDs on, typematic rate, country; mouse
// type, status bits, resolution, sample rate.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class Ps2StatusResponse : public DeviceLinkPacket {
 public:
  static constexpr uint8_t kCommand = 0x11;
  static constexpr size_t kStatusBytes = 9;

  // The first nine of `status` (missing ones are 0).
  explicit Ps2StatusResponse(const std::vector<uint8_t>& status);
  Ps2StatusResponse(const uint8_t* bytes, size_t size);

 protected:
  const char* prefix() const override { return " Ps2StatusResponse  :"; }
  // Leaves the stream in upper-case hexadecimal.
  void printInfo(std::ostream& out) const override;
};
