/*
 * Turns each named operation into one Control packet: the member picks the purpose code, and
 * sendControl builds the packet and hands it to printAndSend with the port. The operations keep no
 * state here, so they need no order among themselves. Replies take the same path as the other
 * sends and are not tied to a request, so the caller passes the asker's own port and Uid.
 */
#include "matrixapp/packets/control/ControlSends.h"

#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/control/Control.h"

namespace control_sends {

constexpr uint32_t kFpgaUpgrade = 2;
constexpr uint32_t kFirmwareUpgrade = 3;

// The packet is a temporary that lives until printAndSend returns.
void sendControl(PortNumber port, const Uid& destination, uint32_t purpose) {
  printAndSend(ControlZor(destination, purpose), port);
}

}  // namespace control_sends

using control_sends::sendControl;

void ControlSends::sendUpgradeFirmware(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::UPGRADE_FIRMWARE);
}

void ControlSends::sendWatchdogNoReset(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::WATCHDOG_NO_RESET);
}

void ControlSends::replyFtpStarted(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::FTP_STARTED);
}

void ControlSends::replyFtpStopped(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::FTP_STOPPED);
}

void ControlSends::replyEncryptionEnabled(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::ENCRYPTION_ENABLED);
}

void ControlSends::replyEncryptionDisabled(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::ENCRYPTION_DISABLED);
}

void ControlSends::sendUpdateSnmpSettings(PortNumber port, const Uid& destination) {
  sendControl(port, destination, Control::UPDATE_SNMP_SETTINGS);
}

void ControlSends::sendUpgradeRequest(PortNumber port, const Uid& destination, uint32_t kind) {
  // The two kinds differ, so at most one packet goes out. Kind 3 sends the same purpose as
  // sendUpgradeFirmware.
  if (kind == control_sends::kFpgaUpgrade) sendControl(port, destination, Control::UPGRADE_FPGA);
  if (kind == control_sends::kFirmwareUpgrade)
    sendControl(port, destination, Control::UPGRADE_FIRMWARE);
}

// Port and destination are both fixed, so the caller names neither.
void ControlSends::sendSnmpKeepQuiet() {
  sendControl(kSnmpPort, Uid(DeviceFamily::SNMP_AGENT), Control::KEEP_QUIET);
}
