// Base of the two raw PS/2 byte streams (Ps2DataStream, Ps2CommandStream):
// byte 4 the number m of mouse bytes, then the data, mouse bytes first.
#pragma once

#include "matrixapp/packets/DeviceLinkPacket.h"

class Ps2Stream : public DeviceLinkPacket {
 public:
  uint8_t mouseByteCount() const { return bodyByte(0); }
  // The mouse bytes, then the others.
  std::vector<uint8_t> data() const { return {body().begin() + 1, body().end()}; }

 protected:
  // The mouse bytes and the others joined; refused (no data) when the
  // packet would be longer than kMaxSize.
  Ps2Stream(uint8_t command, const std::vector<uint8_t>& mouseBytes,
            const std::vector<uint8_t>& otherBytes);
  // From `size` (at least 4) received bytes: byte 2 - 2 data bytes, as many
  // as were received.
  Ps2Stream(const uint8_t* bytes, size_t size);

  // " Info: MseBytes[m] Data(0x)[ 1B 2C ]"
  void printInfo(std::ostream& out) const override;
};
