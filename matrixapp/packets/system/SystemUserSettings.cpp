/*
 * Carries one user's settings between their wire form and objects, and serves requests to store or
 * fetch them. A received request is parsed by the second constructor, then process() asks the
 * change rule, works on PersistDB and answers through SystemSends to the request's source on the
 * port it came in by. Reading and writing share the offsets in the class, so a moved field changes
 * both.
 */
#include "matrixapp/packets/system/SystemUserSettings.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/system/SystemNames.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemUserSettings::SystemUserSettings(const Uid& destination, uint32_t action,
                                       const WideName& user, const UserSettings& settings)
    : UidPacket(kApplicationAddress, kCommand), action_(action), user_(user), settings_(settings) {
  setLength(kSize);
  setUids(destination);
}

SystemUserSettings::SystemUserSettings(const uint8_t* bytes, size_t size)
    : action_(receivedByte(bytes, size, kActionOffset)),
      user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
  // Filled byte by byte through receivedByte, so a packet cut short still yields a whole form, its
  // missing bytes read as 0.
  uint8_t form[UserSettings::kSize];
  for (size_t i = 0; i < UserSettings::kSize; ++i)
    form[i] = receivedByte(bytes, size, kSettingsOffset + i);
  settings_ = UserSettings(form);
}

void SystemUserSettings::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kActionOffset] = static_cast<uint8_t>(action_);
  user_.toBytes(out + kUserOffset);
  settings_.toBytes(out + kSettingsOffset);
}

void SystemUserSettings::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemUserSettings: ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: User[" << user_ << "] "
      << " Action[" << SystemNames::action(action_) << "]\nUserSettings:" << settings_ << "\n";
}

int SystemUserSettingsZor::process() {
  const bool allowed = ChangeRule::allows(*this, "SystemUserSettingsZor::process()");
  SystemSends& sender = SystemSends::instance();
  PersistDB& persist = PersistDB::instance();
  if (action() == SET) {
    // A refused sender never reaches the database. The reply carries the same false for a refusal
    // and for a failed store.
    const bool stored = allowed && persist.setUserSettings(user(), settings());
    if (stored && !DynamicDB::instance().isCommissioning() &&
        (persist.isMaster() || source().family() == DeviceFamily::USER_STATION))
      setReplicate(true);
    sender.replyUserSettingsResult(port(), source(), stored);
  } else if (action() == GET) {
    UserSettings settings;
    if (allowed) persist.getUserSettings(user(), settings);
    sender.replyUserSettings(port(), source(), user(), settings);
  }
  // An action that is neither SET nor GET, such as RESPONSE, comes here without any reply.
  return 1;
}
