/*
 * Carries an upgrade order or report about one target device, and acts on a received one by its
 * purpose. An order passes the change rule and a check of the target before it goes to the update
 * coordinator; a pod's report on its file goes there after checks of its own. Orders that cannot
 * be handed over are answered at once through UpdateSends.
 */
#include "matrixapp/packets/update/SoftwareUpgrade.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/packets/update/UpdateSends.h"

SoftwareUpgrade::SoftwareUpgrade(const Uid& destination, int32_t purpose, const Uid& target)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose), target_(target) {
  setLength(kSize);
  setUids(destination);
}

SoftwareUpgrade::SoftwareUpgrade(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  purpose_ = receivedByte(bytes, size, kPurposeOffset);
  target_ = receivedUidAt(bytes, size, kTargetOffset);
}

void SoftwareUpgrade::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  target_.toBytes(out + kTargetOffset);
}

void SoftwareUpgrade::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SoftwareUpgrade : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << SoftwareUpdatePurpose::upgradeName(purpose_) << "]UID" << target_;
  out << "\n";
}

int SoftwareUpgradeZor::process() {
  switch (purpose()) {
    case SoftwareUpdatePurpose::START_UPGRADE: {
      const int32_t result = startUpgrade();
      // kNoResult means the coordinator took the order, so no end is reported from here. Any other
      // value goes back to the sender as the result.
      if (result != kNoResult)
        UpdateSends::instance().replySoftwareUpgradeEnded(port(), source(), target(), result);
      break;
    }
    case SoftwareUpdatePurpose::UPGRADE_ENDED:
      // A received end is only logged; it changes nothing here.
      DIAG_IF(UPGRADES) << "SoftwareUpgradeZor::process  -  Upgrade_Ended Packet Received.";
      break;
    case SoftwareUpdatePurpose::INVALID_UPDATE_FILE:
      takePodReport();
      break;
    default:
      DIAG_IF(CRITICAL_ERRORS) << "SoftwareUpgradeZor::process  -  Invalid 'Purpose' field.";
      break;
  }
  // Returned for every purpose, including refused orders and unknown values, so it does not tell
  // whether an upgrade began.
  return 1;
}

int32_t SoftwareUpgradeZor::startUpgrade() {
  // The rule comes before the target check, so a sender it refuses gets kRefusedResult even when
  // the target is unsuitable too.
  if (!ChangeRule::allows(*this, "SoftwareUpgradeZor::process")) return kRefusedResult;
  const DeviceFamily family = target().family();
  const bool self = target() == UnitIdentity::instance().uid();
  if (self) DIAG_IF(UPGRADES) << "SoftwareupgradeZor::process  -  Upgrade this ZOR : " << target();
  // This unit is recognised by its Uid, not its family. A target outside the two families is
  // therefore accepted only if it is this very unit.
  if (self || family == DeviceFamily::USER_STATION || family == DeviceFamily::SERVER_POD) {
    return handOverToUpdates(*this, "SoftwareUpgradeZor") ? kNoResult
                                                          : SoftwareUpdatePurpose::UNKNOWN_ERROR;
  }
  DIAG_IF(CRITICAL_ERRORS) << "SoftwareUpgradeZor::process  -  Invalid or UnSupported "
                           << "Target Device Type selected for Upgrade.";
  return SoftwareUpdatePurpose::INVALID_DEVICE;
}

void SoftwareUpgradeZor::takePodReport() {
  DIAG_IF(UPGRADES) << "SoftwareUpgradeZor::process  - SWUpgrade_INVALID_UPDATE_FILE";
  // The report counts only if it is addressed to this unit, comes from a server pod and arrived on
  // a CIP side port; otherwise it is dropped after the log line. It gets no answer, so the
  // handover's outcome is discarded.
  if (destination() == UnitIdentity::instance().uid() &&
      source().family() == DeviceFamily::SERVER_POD && DynamicDB::instance().isCipSidePort(port()))
    static_cast<void>(handOverToUpdates(*this, "SoftwareUpgradeZor"));
}
