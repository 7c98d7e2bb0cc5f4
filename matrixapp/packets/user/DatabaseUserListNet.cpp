/*
 * Carries a user list of variable length in one packet and, on receipt, hands its three parallel
 * lists to the persistent database and answers the sender.
 */
#include "matrixapp/packets/user/DatabaseUserListNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseUserListNet::DatabaseUserListNet(const Uid& destination, UserList users)
    : users_(std::move(users)) {
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination);
}

DatabaseUserListNet::DatabaseUserListNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  // Without this check a size below the header's would wrap in the unsigned subtraction and give a
  // huge count. The division drops a part entry: 82 bytes leave 62, which is one entry.
  if (size > kUidHeaderSize)
    users_.read(bytes, size, kUidHeaderSize, (size - kUidHeaderSize) / UserList::kEntrySize);
}

size_t DatabaseUserListNet::getSize() const {
  return static_cast<uint16_t>(kUidHeaderSize + UserList::kEntrySize * users_.size());
}

void DatabaseUserListNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  users_.write(out + kUidHeaderSize, (getSize() - kUidHeaderSize) / UserList::kEntrySize);
}

void DatabaseUserListNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseUserListNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info " << std::dec << users_.size() << " Users->\n";
  users_.print(out);
}

int DatabaseUserListNetZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseUserListNetZor::process()"))
    result =
        PersistDB::instance().setUserList(users().names, users().priorities, users().passwords);
  // Sent on refusal as well: result is then still false, so the sender gets an answer either way.
  UserSends::instance().replyGotUserList(port(), source(), result);
  return 1;
}
