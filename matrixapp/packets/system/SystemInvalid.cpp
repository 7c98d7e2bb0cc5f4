/*
 * Carries the one-byte reason of an invalid-request notice between bytes and a field, and prints
 * it by name.
 */
#include "matrixapp/packets/system/SystemInvalid.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/system/SystemNames.h"

SystemInvalid::SystemInvalid(const Uid& destination, uint32_t reason)
    : UidPacket(kApplicationAddress, kCommand), reason_(reason) {
  setLength(kSize);
  setUids(destination);
}

SystemInvalid::SystemInvalid(const uint8_t* bytes, size_t size)
    : reason_(receivedByte(bytes, size, kReasonOffset)) {
  parseHeaderAndUids(bytes, size);
}

// Only the low byte of the reason is sent; the named reasons, 0 to 3, fit. It is the last of the
// 21 bytes.
void SystemInvalid::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kReasonOffset] = static_cast<uint8_t>(reason_);
}

void SystemInvalid::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemInvalid          : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << "Reason[" << SystemNames::invalidReason(reason_) << "]";
  out << "\n";
}
