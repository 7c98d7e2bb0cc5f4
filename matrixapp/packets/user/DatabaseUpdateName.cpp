/*
 * Converts a device's new name to and from its packet and acknowledges it on receipt without
 * touching the database. The layout is fixed: the Uid fills 8 bytes from offset 20, and the name
 * the 30 from 28 to the end at 58.
 */
#include "matrixapp/packets/user/DatabaseUpdateName.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseUpdateName::DatabaseUpdateName(const Uid& destination, const Uid& device,
                                       const WideName& name)
    : UidPacket(kApplicationAddress, kCommand), device_(device), name_(name) {
  setLength(kSize);
  setUids(destination);
}

DatabaseUpdateName::DatabaseUpdateName(const uint8_t* bytes, size_t size)
    : device_(receivedUidAt(bytes, size, kDeviceOffset)),
      name_(receivedName(bytes, size, kNameOffset)) {
  parseHeaderAndUids(bytes, size);
}

void DatabaseUpdateName::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  device_.toBytes(out + kDeviceOffset);
  name_.toBytes(out + kNameOffset);
}

void DatabaseUpdateName::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseUpdateName : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: UID" << device_ << "NewName[" << name_ << "]";
}

int DatabaseUpdateNameZor::process() {
  // No change rule is consulted, as nothing is stored; any sender gets the same result 1.
  UserSends::instance().replyNameChanged(port(), source(), 1);
  return 1;
}
