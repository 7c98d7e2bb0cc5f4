/*
 * Builds, reads, writes and prints the packet that tells a requester whether its request worked.
 * The sending constructor sets up a fresh header, while the receiving one takes the two result
 * fields and then the header and Uids from the same buffer.
 */
#include "matrixapp/packets/system/SystemResult.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/system/SystemNames.h"

SystemResult::SystemResult(const Uid& destination, uint32_t purpose, bool result)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose), result_(result) {
  setLength(kSize);
  setUids(destination);
}

SystemResult::SystemResult(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)),
      result_(receivedByte(bytes, size, kResultOffset) != 0) {
  parseHeaderAndUids(bytes, size);
}

// `out` must have room for kSize bytes. The purpose is cut to its low byte, so 0x105 would go out
// as 5.
void SystemResult::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  out[kResultOffset] = result_ ? 1 : 0;
}

void SystemResult::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemResult          : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << SystemNames::resultPurpose(purpose_) << "]Result["
        << SystemNames::flag(result_) << "]";
  out << "\n";
}
