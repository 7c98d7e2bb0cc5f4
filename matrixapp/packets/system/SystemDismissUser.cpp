/*
 * Carries a dismiss request for a user between bytes and fields, and confirms it on receipt. The
 * confirmation is sent to the packet's source on the port it arrived on, without a lookup of the
 * user.
 */
#include "matrixapp/packets/system/SystemDismissUser.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemDismissUser::SystemDismissUser(const Uid& destination, const WideName& user,
                                     const WideName& admin)
    : UidPacket(kApplicationAddress, kCommand), user_(user), admin_(admin) {
  setLength(kSize);
  setUids(destination);
}

SystemDismissUser::SystemDismissUser(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)),
      admin_(receivedName(bytes, size, kAdminOffset)) {
  parseHeaderAndUids(bytes, size);
}

// The two 30-byte names lie back to back, 20 to 49 and 50 to 79, so `out` needs room for 80 bytes.
void SystemDismissUser::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  admin_.toBytes(out + kAdminOffset);
}

void SystemDismissUser::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemDismissUser: ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: User[" << user_ << "] Admin[" << admin_ << "]";
}

int SystemDismissUserZor::process() {
  SystemSends::instance().replyDismissUser(port(), source(), true);
  return 1;
}
