/*
 * Holds the fields as integers and turns them into bytes and back.
 */
#include "matrixapp/packets/route/PodStatePacket.h"

PodStatePacket::PodStatePacket(uint8_t command, int32_t first, int32_t second, int32_t third,
                               uint8_t count)
    : Packet(kApplicationAddress, command),
      first_(first),
      second_(second),
      third_(third),
      count_(count) {
  // The length byte leaves out three bytes of the packet: 8 gives 5.
  setLength(kSize);
}

PodStatePacket::PodStatePacket(const uint8_t* bytes, size_t size)
    : first_(receivedByte(bytes, size, kFirstOffset)),
      second_(receivedByte(bytes, size, kSecondOffset)),
      third_(receivedByte(bytes, size, kThirdOffset)),
      count_(receivedByte(bytes, size, kCountOffset)) {
  // No size is passed here, so the 4 header bytes must be present.
  parseHeader(bytes);
}

void PodStatePacket::byteize(uint8_t* out) const {
  writeHeader(out);
  // Only the low byte goes out: 255 is sent as 0xFF.
  out[kFirstOffset] = static_cast<uint8_t>(first_);
  out[kSecondOffset] = static_cast<uint8_t>(second_);
  out[kThirdOffset] = static_cast<uint8_t>(third_);
  out[kCountOffset] = count_;
}
