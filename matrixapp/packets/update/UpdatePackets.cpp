/*
 * Tells the command registry which class to build for each update and transfer command byte. Every
 * entry pairs the command of the packet class with a builder for its Zor class, so that a received
 * packet comes with the process() that acts on it.
 */
#include "matrixapp/packets/update/UpdatePackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateResultNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/TransferException.h"
#include "matrixapp/packets/update/TransferExceptionUid.h"
#include "matrixapp/packets/update/TransferRequest.h"
#include "matrixapp/packets/update/TransferRequestUid.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/TransferSendUid.h"

void registerUpdatePackets(CommandRegistry& commands) {
  commands.add(SoftwareUpdateStatus::kCommand, buildFromBytes<SoftwareUpdateStatusZor>);
  commands.add(SoftwareUpgrade::kCommand, buildFromBytes<SoftwareUpgradeZor>);
  commands.add(SoftwareUpdateMultipleNet::kCommand, buildFromBytes<SoftwareUpdateMultipleNetZor>);
  commands.add(SoftwareUpdateResultNet::kCommand, buildFromBytes<SoftwareUpdateResultNetZor>);
  // The transfer packets come in pairs, a device-link form and a Uid form with a command of its
  // own (0x04 and 0xA4 here). Of these six only TransferSendZor passes anything on; the process()
  // of the other five just returns 1.
  commands.add(TransferException::kCommand, buildFromBytes<TransferExceptionZor>);
  commands.add(TransferExceptionUid::kCommand, buildFromBytes<TransferExceptionUidZor>);
  commands.add(TransferRequest::kCommand, buildFromBytes<TransferRequestZor>);
  commands.add(TransferRequestUid::kCommand, buildFromBytes<TransferRequestUidZor>);
  commands.add(TransferSend::kCommand, buildFromBytes<TransferSendZor>);
  commands.add(TransferSendUid::kCommand, buildFromBytes<TransferSendUidZor>);
}
