/*
 * Carries a unit's name on the wire and acts on a received name packet. A SET ends in the same
 * reply as a GET, so the asker learns which name is in force, not whether its change was taken. A
 * RESPONSE goes on to nameReported(), which picks the discovery report by the sender's family.
 */
#include "matrixapp/packets/configure/ConfigureName.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/configure/ConfigureSends.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"

ConfigureName::ConfigureName(const Uid& destination, uint32_t action, const WideName& name)
    : ConfigurePacket(kCommand, kSize, destination, action), name_(name) {}

ConfigureName::ConfigureName(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), name_(receivedName(bytes, size, kNameOffset)) {}

void ConfigureName::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  name_.toBytes(out + kNameOffset);
}

void ConfigureName::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " ConfigureName: ")) out << "] Name[" << name_ << "]";
  if (mask != 0) out << "\n";
}

int ConfigureNameZor::process() {
  switch (action()) {
    case SET:
      // The address is compared first, so a broadcast does not even reach the change rule.
      if (destination() == UnitIdentity::instance().uid() &&
          ChangeRule::allows(*this, "ConfigureNameZor::process()")) {
        // This must come before the reply below, which reads the name back from UnitIdentity: an
        // accepted SET is answered with the new name.
        UnitIdentity::instance().setSystemName(name());
        (void)EepromHandler::instance().writeSystemName(name());  // a failure is logged there
      }
      ConfigureSends::instance().replyConfigureName(port(), source());
      return 1;
    case GET:
      ConfigureSends::instance().replyConfigureName(port(), source());
      return 1;
    case RESPONSE:
      return nameReported();
    default:
      return 0;
  }
}

int ConfigureNameZor::nameReported() {
  DynamicDB& db = DynamicDB::instance();
  DeviceReports& reports = DeviceReports::instance();
  const Uid& sender = source();
  switch (sender.family()) {
    case DeviceFamily::SWITCH:
      // The result is 1 whether or not the sender is connected; 0 is kept for an unknown family.
      if (db.isZorConnected(sender)) reports.zorNameReported(port(), name());
      return 1;
    case DeviceFamily::SERVER_POD:
      if (db.isCipConnected(sender)) reports.cipNameReported(port(), name());
      return 1;
    case DeviceFamily::USER_STATION:
      if (db.isKivConnected(sender)) reports.kivNameReported(port(), name());
      return 1;
    default:
      DIAG_IF(CRITICAL_ERRORS) << " ConfigureNameZor.process() :Unknown Device type ";
      return 0;
  }
}
