// The sender facade's update operations (see PaxonHandlerZor): the
// switch's answers to the management application's update requests, each
// to the requester on the request's port.
#pragma once

#include <cstdint>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"

class Uid;

class UpdateSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static UpdateSends& instance();

  // SoftwareUpdateStatus RESPONSE with the progress of the update on
  // `devicePort` (0: the whole update).
  void replyUpdateStatus(PortNumber port, const Uid& destination, uint8_t percentage,
                         int32_t devicePort);
  // SoftwareUpgrade carrying `result` for `target`.
  void replySoftwareUpgradeEnded(PortNumber port, const Uid& destination, const Uid& target,
                                 int32_t result);
  // SoftwareUpdateMultipleNet UPGRADE_STARTED, BUSY, REFUSE_INVALID and
  // CANCEL_DONE: update type 1, no devices.
  void replyUpgradeStarted(PortNumber port, const Uid& destination);
  void replyUpgradeBusy(PortNumber port, const Uid& destination);
  void replyUpgradeRefused(PortNumber port, const Uid& destination);
  void replyCancelDone(PortNumber port, const Uid& destination);
  // SoftwareUpdateResultNet: all OK, or the devices that failed.
  void replyUpdateResultsAllOk(PortNumber port, const Uid& destination);
  void replyUpdateResultsFailed(PortNumber port, const Uid& destination,
                                std::vector<SoftwareUpdateResultNet::Entry> failed);

 protected:
  ~UpdateSends() = default;

 private:
  void replyMultipleNet(PortNumber port, const Uid& destination, int32_t purpose);
};
