/*
 * Replaces a user's name, password and priority in one request that identifies the user by the old
 * name. On receipt the change rule guards the database update, the follow-up step then settles the
 * result, and the requester is answered in every case, with false if the rule refused.
 */
#include "matrixapp/packets/user/DatabaseUpdateUser.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/user/UserChange.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseUpdateUser::DatabaseUpdateUser(const Uid& destination, const WideName& oldName,
                                       const WideName& newName, const WideName& password,
                                       uint32_t priority)
    : UidPacket(kApplicationAddress, kCommand),
      oldName_(oldName),
      newName_(newName),
      password_(password),
      priority_(priority) {
  setLength(kSize);
  setUids(destination);
}

DatabaseUpdateUser::DatabaseUpdateUser(const uint8_t* bytes, size_t size)
    : oldName_(receivedName(bytes, size, kOldNameOffset)),
      newName_(receivedName(bytes, size, kNewNameOffset)),
      password_(receivedName(bytes, size, kPasswordOffset)),
      priority_(receivedByte(bytes, size, kPriorityOffset)) {
  parseHeaderAndUids(bytes, size);
}

void DatabaseUpdateUser::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  oldName_.toBytes(out + kOldNameOffset);
  newName_.toBytes(out + kNewNameOffset);
  password_.toBytes(out + kPasswordOffset);
  // Only the low byte is sent, so 257 would arrive as 1.
  out[kPriorityOffset] = static_cast<uint8_t>(priority_);
}

void DatabaseUpdateUser::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseUpdateUser : ")) return;
  printUids(out, mask);
  // Both names and the priority are shown, but the password is left out of the print.
  if (mask & PacketPrintMask::INFO)
    out << " Info: OldName[" << oldName_ << "]NewName[" << newName_ << "]Priority["
        << userPriorityName(priority_) << "]";
}

int DatabaseUpdateUserZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseUpdateUserZor::process()")) {
    result = PersistDB::instance().updateUser(oldName(), newName(), password(), priority());
    // The follow-up step is given the new name, not the old one, because after a successful update
    // the user is stored under it. Its return value replaces that of updateUser.
    result = UserChange::afterStep(*this, result, UserChange::Fallback::USER_UPDATED, newName(),
                                   password(), priority());
  }
  UserSends::instance().replyUserUpdated(port(), source(), result);
  return result;
}
