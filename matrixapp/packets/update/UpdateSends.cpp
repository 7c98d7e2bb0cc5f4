/*
 * Turns each answer of an update cycle into one packet, built on the spot and passed with the
 * requester's port to printAndSend. The four plain replies differ only in their purpose code and
 * share replyMultipleNet; progress, single results and result lists have packets of their own. No
 * state is kept between calls, so the caller decides when and in what order answers go out.
 */
#include "matrixapp/packets/update/UpdateSends.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/UpdateCodes.h"

void UpdateSends::replyUpdateStatus(PortNumber port, const Uid& destination, uint8_t percentage,
                                    int32_t devicePort) {
  printAndSend(SoftwareUpdateStatusZor(destination, RESPONSE, percentage, devicePort), port);
}

void UpdateSends::replySoftwareUpgradeEnded(PortNumber port, const Uid& destination,
                                            const Uid& target, int32_t result) {
  // The result is logged in hex, so 16 shows as 10; the packet carries the number itself.
  DIAG_IF(UPGRADES) << "CHZor::replySoftwareUpgradeEnded() - result = " << std::hex << result;
  printAndSend(SoftwareUpgradeZor(destination, result, target), port);
}

void UpdateSends::replyUpgradeStarted(PortNumber port, const Uid& destination) {
  replyMultipleNet(port, destination, SoftwareUpdatePurpose::UPGRADE_STARTED);
}

void UpdateSends::replyUpgradeBusy(PortNumber port, const Uid& destination) {
  replyMultipleNet(port, destination, SoftwareUpdatePurpose::BUSY);
}

void UpdateSends::replyUpgradeRefused(PortNumber port, const Uid& destination) {
  replyMultipleNet(port, destination, SoftwareUpdatePurpose::REFUSE_INVALID);
}

void UpdateSends::replyCancelDone(PortNumber port, const Uid& destination) {
  replyMultipleNet(port, destination, SoftwareUpdatePurpose::CANCEL_DONE);
}

void UpdateSends::replyUpdateResultsAllOk(PortNumber port, const Uid& destination) {
  printAndSend(SoftwareUpdateResultNetZor(destination, true), port);
}

// The list is taken by value and moved into the packet, which sends at most 255 of its entries.
void UpdateSends::replyUpdateResultsFailed(PortNumber port, const Uid& destination,
                                           std::vector<SoftwareUpdateResultNet::Entry> failed) {
  printAndSend(SoftwareUpdateResultNetZor(destination, false, std::move(failed)), port);
}

// `true` writes update type 1 and the device list is left empty, so each of these replies is 22
// bytes long.
void UpdateSends::replyMultipleNet(PortNumber port, const Uid& destination, int32_t purpose) {
  printAndSend(SoftwareUpdateMultipleNetZor(destination, purpose, true), port);
}
