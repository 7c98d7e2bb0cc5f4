/*
 * Builds, parses and prints the delete request and, on receipt, runs it: the change rule is asked
 * first, then the database, then the follow-up step, whose return value becomes the final result.
 * The requester gets that result even after a refusal, when it is false.
 */
#include "matrixapp/packets/user/DatabaseDeleteUser.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/user/UserChange.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseDeleteUser::DatabaseDeleteUser(const Uid& destination, const WideName& user)
    : UidPacket(kApplicationAddress, kCommand), user_(user) {
  setLength(kSize);
  setUids(destination);
}

DatabaseDeleteUser::DatabaseDeleteUser(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
}

void DatabaseDeleteUser::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
}

void DatabaseDeleteUser::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseDeleteUser: ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: User[" << user_ << "]";
  out << "\n";
}

int DatabaseDeleteUserZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseDeleteUserZor::process()")) {
    result = PersistDB::instance().deleteUser(user());
    // The outcome of the deletion is passed in and then overwritten, so later lines must use this
    // value.
    result = UserChange::afterStep(*this, result, UserChange::Fallback::USER_DELETED, user(),
                                   WideName(), 0);
  }
  UserSends& sender = UserSends::instance();
  sender.replyUserDeleted(port(), source(), result);
  // Only a successful deletion is reported, and only after the requester has been answered.
  if (result && user() == WideName(kSnmpUser)) sender.sendSnmpUserEvent(source());
  return result;
}
