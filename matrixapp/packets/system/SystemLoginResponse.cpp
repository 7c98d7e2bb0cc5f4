/*
 * Carries the outcome of a login between bytes and fields: the user's name and a one-byte result.
 * It is the counterpart of SystemLoginQuery, and its print() shows the result by name.
 */
#include "matrixapp/packets/system/SystemLoginResponse.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/system/SystemNames.h"

SystemLoginResponse::SystemLoginResponse(const Uid& destination, const WideName& user,
                                         uint32_t result)
    : UidPacket(kApplicationAddress, kCommand), user_(user), result_(result) {
  setLength(kSize);
  setUids(destination);
}

// Both fields are read straight from the bytes, so they do not depend on the header parse that
// follows.
SystemLoginResponse::SystemLoginResponse(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)),
      result_(receivedByte(bytes, size, kResultOffset)) {
  parseHeaderAndUids(bytes, size);
}

// The result is cut to its low byte, so codes above 255 would not survive the trip.
void SystemLoginResponse::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  out[kResultOffset] = static_cast<uint8_t>(result_);
}

void SystemLoginResponse::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemLoginResp : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: User[" << user_ << "] Result[" << SystemNames::loginResult(result_) << "]";
  out << "\n";
}
