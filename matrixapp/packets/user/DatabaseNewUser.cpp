/*
 * Carries a new user's name, password and priority between wire and database. A received request
 * passes the change rule, then createUser, then the follow-up step, and the last value obtained is
 * both answered and returned. A refused sender skips the database but still gets an answer with
 * false.
 */
#include "matrixapp/packets/user/DatabaseNewUser.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/user/UserChange.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseNewUser::DatabaseNewUser(const Uid& destination, const WideName& user,
                                 const WideName& password, uint32_t priority)
    : UidPacket(kApplicationAddress, kCommand),
      user_(user),
      password_(password),
      priority_(priority) {
  setLength(kSize);
  setUids(destination);
}

DatabaseNewUser::DatabaseNewUser(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)),
      password_(receivedName(bytes, size, kPasswordOffset)),
      priority_(receivedByte(bytes, size, kPriorityOffset)) {
  // The fields are read before the header; each reader is given the received size along with its
  // offset.
  parseHeaderAndUids(bytes, size);
}

void DatabaseNewUser::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  password_.toBytes(out + kPasswordOffset);
  // One byte on the wire: a priority of 256 would go out as 0, while priority() still returns 256.
  out[kPriorityOffset] = static_cast<uint8_t>(priority_);
}

void DatabaseNewUser::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseNewUser : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: User[" << user_ << "] Priority[" << userPriorityName(priority_) << "]";
  out << "\n";
}

int DatabaseNewUserZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseNewUserZor::process()")) {
    result = PersistDB::instance().createUser(user(), password(), priority());
    result = UserChange::afterStep(*this, result, UserChange::Fallback::USER_CREATED, user(),
                                   password(), priority());
  }
  UserSends::instance().replyUserCreated(port(), source(), result);
  return result;
}
