/*
 * Answers requests about one user's rights or hotkeys. process() works out once whether
 * commissioning bars the sender, then picks a branch by purpose: the clears change PersistDB, the
 * gets read it, and RightsSends carries the reply. The two rights purposes heed the commissioning
 * check, the hotkey purposes do not.
 */
#include "matrixapp/packets/rights/DatabaseUserData.h"

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/rights/RightsCodes.h"
#include "matrixapp/packets/rights/RightsSends.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/UserSends.h"

namespace database_user_data {
namespace {

constexpr const char* kWho = "DatabaseUserDataZor::process()";

}  // namespace
}  // namespace database_user_data

DatabaseUserData::DatabaseUserData(const Uid& destination, int32_t purpose, const WideName& user)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose), user_(user) {
  setLength(kSize);
  setUids(destination);
}

DatabaseUserData::DatabaseUserData(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)),
      user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
}

void DatabaseUserData::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  user_.toBytes(out + kUserOffset);
}

void DatabaseUserData::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseUserData : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << UserDataPurpose::name(purpose_) << "] User[" << user_ << "]";
  out << "\n";
}

int DatabaseUserDataZor::process() {
  const bool refused = refusedWhileCommissioning();
  switch (purpose()) {
    case UserDataPurpose::CLEAR_RIGHTS:
      return clearRights(refused);
    case UserDataPurpose::GET_RIGHTS:
      // Returns before the database is read, and the sender hears nothing, whereas a refused clear
      // is answered as failed.
      if (refused) return 0;
      sendRights();
      return 1;
    case UserDataPurpose::CLEAR_HOTKEYS:
      return clearHotkeys();
    case UserDataPurpose::GET_HOTKEYS:
      sendHotkeys();
      return 1;
    // The answer purposes (GOT and ERROR) and unknown values end here with no reply and no change,
    // so two units cannot keep answering each other.
    default:
      return 0;
  }
}

bool DatabaseUserDataZor::refusedWhileCommissioning() const {
  const DeviceFamily family = source().family();
  // Both parts must hold for a refusal: outside commissioning no one is refused here, and during
  // it only these two families are.
  if (!DynamicDB::instance().isCommissioning() ||
      (family != DeviceFamily::USER_STATION && family != DeviceFamily::SNMP_AGENT))
    return false;
  DIAG_IF(STATIC_DATABASE) << "DatabaseUserDataZor::process() - refused " << source();
  return true;
}

bool DatabaseUserDataZor::clearRights(bool refused) {
  // The order matters: a refused request never reaches the change rule, and the deletion runs only
  // once the rule has admitted the sender.
  const bool result = !refused && ChangeRule::allows(*this, database_user_data::kWho) &&
                      PersistDB::instance().deleteUserRights(user());
  RightsSends::instance().replyUserRights(port(), source(), user(), result);
  if (result && user() == WideName(DatabaseDeleteUser::kSnmpUser))
    UserSends::instance().sendSnmpUserEvent(source());
  return result;
}

void DatabaseUserDataZor::sendRights() {
  std::vector<Uid> servers;
  std::vector<uint32_t> rights;
  PersistDB::instance().getUserRights(user(), servers, rights);
  RightsSends::instance().sendUserRights(port(), source(), user(), servers, rights);
}

bool DatabaseUserDataZor::clearHotkeys() {
  // Unlike clearRights(), takes no account of commissioning; the rule alone decides whether the
  // deletion is tried.
  const bool result = ChangeRule::allows(*this, database_user_data::kWho) &&
                      PersistDB::instance().clearUserHotkeys(user());
  RightsSends::instance().sendUserHotkeys(port(), source(), user(), {}, {});
  return result;
}

void DatabaseUserDataZor::sendHotkeys() {
  std::vector<Uid> servers;
  std::vector<uint32_t> hotkeys;
  PersistDB::instance().getUserHotkeys(user(), servers, hotkeys);
  RightsSends::instance().sendUserHotkeys(port(), source(), user(), servers, hotkeys);
}
