/*
 * Carries a Uid in the bytes from offset 21 and, on the receiving side, turns a SET into a guarded
 * EEPROM write followed by a reply to the sender.
 */
#include "matrixapp/packets/configure/ConfigureUid.h"

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/configure/ConfigureSends.h"

ConfigureUid::ConfigureUid(const Uid& destination, uint32_t action, const Uid& uid)
    : ConfigurePacket(kCommand, kSize, destination, action), uid_(uid) {}

ConfigureUid::ConfigureUid(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), uid_(receivedUidAt(bytes, size, kUidOffset)) {}

void ConfigureUid::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  uid_.toBytes(out + kUidOffset);
}

void ConfigureUid::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " ConfigureUid       : ")) out << "] Uid" << uid_;
}

int ConfigureUidZor::process() {
  if (action() != SET) return 1;
  // The tests short-circuit, so the change rule is asked only about a packet that already passed
  // the address, validity and family tests.
  if (destination() == UnitIdentity::instance().uid() && uid().isValid() &&
      uid().family() == DeviceFamily::SWITCH &&
      ChangeRule::allows(*this, "ConfigureUidZor::process()"))
    (void)EepromHandler::instance().writeSystemUid(uid());  // a failure is logged there
  // Reached after a refused, failed or successful write alike, so every SET sets off a reply.
  ConfigureSends::instance().replyConfigureUid(port(), source());
  return 1;
}
