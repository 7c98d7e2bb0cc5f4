/*
 * Converts a user's status at a server between fields and wire bytes and prints it. The
 * constructors fill the fields from values or from received bytes, and byteize() writes them back
 * at the same offsets.
 */
#include "matrixapp/packets/system/SystemUserStatus.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"

SystemUserStatus::SystemUserStatus(const Uid& destination, const Uid& server, uint32_t keyboardType,
                                   uint32_t mouseType, const WideName& user)
    : UidPacket(kApplicationAddress, kCommand),
      server_(server),
      keyboardType_(keyboardType),
      mouseType_(mouseType),
      user_(user) {
  setLength(kSize);
  setUids(destination);
}

SystemUserStatus::SystemUserStatus(const uint8_t* bytes, size_t size)
    : server_(receivedUidAt(bytes, size, kServerOffset)),
      keyboardType_(receivedByte(bytes, size, kKeyboardOffset)),
      mouseType_(receivedByte(bytes, size, kMouseOffset)),
      user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
}

void SystemUserStatus::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  server_.toBytes(out + kServerOffset);
  // Both types are held in 32 bits but travel as one byte, so 260 would go out as 4.
  out[kKeyboardOffset] = static_cast<uint8_t>(keyboardType_);
  out[kMouseOffset] = static_cast<uint8_t>(mouseType_);
  user_.toBytes(out + kUserOffset);
}

void SystemUserStatus::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemUserStatus: ")) return;
  printUids(out, mask);
  // std::dec is set because a number base stays on the stream, and an earlier hex print would
  // otherwise change how both types read.
  if (mask & PacketPrintMask::INFO)
    out << " Info: CipUID" << server_ << " KbdType[" << std::dec << keyboardType_ << "] MseType["
        << mouseType_ << "] User[" << user_ << "]";
}
