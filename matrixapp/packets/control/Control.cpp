/*
 * Encodes, decodes and names one-byte control commands and carries out those the switch acts on.
 * process() picks the action from the purpose byte: SNMP work and reboots go through the installed
 * UnitControl, encryption requests are answered through ControlSends, and file-transfer requests
 * end at the update coordinator. Reboot and file transfer ask the change rule first, so a refused
 * request leaves the unit, the agent and the resolver file untouched.
 */
#include "matrixapp/packets/control/Control.h"

#include <sys/stat.h>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/control/ControlSends.h"
#include "matrixapp/packets/control/UnitControl.h"
#include "matrixapp/packets/event/EventSends.h"
#include "matrixapp/packets/update/UpdateActions.h"
#include "platform/Env.h"

namespace control_packet {

struct NamedPurpose {
  uint32_t purpose;
  const char* name;
};

// Used for printing only: a purpose without a row still travels and is acted on, but prints with
// empty brackets.
const NamedPurpose kPurposeNames[] = {
    {Control::KEEP_QUIET, "KEEP QUIET"},
    {Control::ALL_CLEAR, "ALL CLEAR"},
    {Control::UPGRADE_FIRMWARE, "UPGRADE FIRMWARE"},
    {Control::UPGRADE_FPGA, "UPGRADE FPGA"},
    {Control::RESET_MOUSE, "RESET MOUSE"},
    {Control::RESET_WHEEL_MOUSE, "RESET WHEEL MOUSE"},
    {Control::PERFORM_VCM, "PERFORM VCM"},
    {Control::VCM_DONE, "VCM DONE"},
    {Control::UPDATE_NETWORK_SETTINGS, "UPDATE_NETWORK_SETTINGS"},
    {Control::UPDATE_CONFIG_ID, "UPDATE_CONFIG_ID"},
    {Control::UPDATE_PASSWORD, "UPDATE_PASSWORD"},
    {Control::UPDATE_SNMP_SETTINGS, "UPDATE_SNMP_SETTINGS"},
    {Control::SOFTWARE_RESET, "SOFTWARE RESET"},
    {Control::WATCHDOG_NO_RESET, "WATCHDOG NO RESET"},
    {Control::START_FTP_SERVER, "START FTP SERVER"},
    {Control::FTP_STARTED, "FTP STARTED"},
    {Control::STOP_FTP_SERVER, "STOP FTP SERVER"},
    {Control::FTP_STOPPED, "FTP STOPPED"},
    {Control::ENCRYPTION_ENABLE, "ENCRYPTION_ENABLE"},
    {Control::ENCRYPTION_DISABLE, "ENCRYPTION_DISABLE"},
    {Control::ENCRYPTION_ENABLED, "ENCRYPTION_ENABLED"},
    {Control::ENCRYPTION_DISABLED, "ENCRYPTION_DISABLED"},
};

const char kWho[] = "ControlZor::process()";
const char kResolverFile[] = "/etc/resolv.conf";
const char kResolverBackup[] = "/etc/backup_of_resolv.conf";
// A move of one file never takes long; a hung one must not hold the
// dispatch thread.
constexpr int kMoveLimitMs = 10000;

void snmpTrace(const char* text) {
  DIAG_IF(SNMP) << "ControlZor::process() Control_UPDATE_SNMP_SETTINGS - " << text;
}

// Without a source file mv fails and the caller carries on, so a second START in a row leaves the
// earlier backup as it was.
void moveFile(const char* from, const char* to) {
  platform::env().runCommand({"mv", from, to}, kMoveLimitMs);  // a failed move goes unnoticed
}

// Any stat failure counts as absent, not just a missing file.
bool fileExists(const char* unitPath) {
  struct stat info {};
  return platform::env().stat(unitPath, info) == 0;
}

}  // namespace control_packet

Control::Control(const Uid& destination, uint32_t purpose)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose) {
  // Takes the size of the whole packet: 21 here shows up as 18 in the length byte on the wire.
  setLength(kSize);
  setUids(destination);
}

// The size goes along with the offset because a received packet may be as short as 4 bytes, well
// before the purpose at 20.
Control::Control(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)) {
  parseHeaderAndUids(bytes, size);
}

void Control::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
}

void Control::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " Control        : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: Purpose[" << purposeName(purpose_) << "]";
  out << "\n";
}

// Never gives null, so the result can be streamed as it is.
const char* Control::purposeName(uint32_t purpose) {
  for (const control_packet::NamedPurpose& entry : control_packet::kPurposeNames) {
    if (entry.purpose == purpose) return entry.name;
  }
  return "";
}

int ControlZor::process() {
  switch (purpose()) {
    case UPDATE_NETWORK_SETTINGS:
    case UPDATE_CONFIG_ID:
    case UPDATE_PASSWORD:
    case UPDATE_SNMP_SETTINGS:
      // The result stays 0 even when the agent is started, stopped or refreshed, so 0 does not
      // mean that nothing happened.
      if (source().family() == DeviceFamily::CONSOLE_MENU) bringSnmpAgentInLine();
      return 0;
    case SOFTWARE_RESET:
    case WATCHDOG_NO_RESET:
      return reboot();
    case START_FTP_SERVER:
    case STOP_FTP_SERVER:
      return fileTransfer();
    case ENCRYPTION_ENABLE:
      // The acknowledgement is the whole action here, and it leaves by the port the request came
      // in on.
      ControlSends::instance().replyEncryptionEnabled(port(), source());
      return 1;
    case ENCRYPTION_DISABLE:
      ControlSends::instance().replyEncryptionDisabled(port(), source());
      return 1;
    default:
      return 0;
  }
}

// Compares the stored setting with the agent's state, whichever of the purposes 80 to 83 arrived.
// For example, 82 with the agent enabled and running still sends it 83, and 80 with the agent
// disabled but running quietens and stops it.
void ControlZor::bringSnmpAgentInLine() {
  using control_packet::snmpTrace;
  UnitControl* unit = UnitControl::service(control_packet::kWho);
  if (!unit) return;
  ControlSends& sender = ControlSends::instance();
  if (!unit->isSnmpEnabled()) {
    snmpTrace("snmp disabled");
    if (unit->isSnmpAgentRunning()) {
      snmpTrace("but snmp running");
      // Has to go out before the stop, while the agent is still there to receive it.
      sender.sendSnmpKeepQuiet();
      unit->stopSnmpAgent();
    }
    return;
  }
  snmpTrace("snmp enabled");
  if (!unit->isSnmpAgentRunning()) {
    unit->startSnmpAgent();
    // A freshly started agent is sent no update message; only one that was already running gets
    // it.
    return;
  }
  snmpTrace("snmp running");
  sender.sendUpdateSnmpSettings(kSnmpPort, Uid(DeviceFamily::SNMP_AGENT));
}

int ControlZor::reboot() {
  if (!ChangeRule::allows(*this, control_packet::kWho)) return 0;
  // Looked up before the event is sent, so that the agent is not told of a shutdown nobody can
  // carry out.
  UnitControl* unit = UnitControl::service(control_packet::kWho);
  if (!unit) return 0;
  if (source().family() != DeviceFamily::SNMP_AGENT) {
    const UnitIdentity& own = UnitIdentity::instance();
    // Must come before rebootSystem(), as the switch may not get to send anything afterwards.
    EventSends::instance().sendDeviceEventdeviceName(kSnmpPort, Uid(DeviceFamily::SNMP_AGENT),
                                                     own.uid(), own.systemName(), false, 0, 0);
  }
  return unit->rebootSystem() ? 1 : 0;
}

// The resolver file is moved aside while the file-transfer service runs and
// put back when it stops, unless settings saved meanwhile wrote a new one.
int ControlZor::fileTransfer() {
  using namespace control_packet;
  if (!ChangeRule::allows(*this, kWho)) return 0;
  if (purpose() == START_FTP_SERVER) {
    Diag() << "$$$$ RENAMING resolv.conf $$$$$";
    moveFile(kResolverFile, kResolverBackup);
  } else {
    Diag() << "$$$$ RE-RENAMING resolv.conf $$$$$";
    // A resolver file that is present wins, and the backup then stays on disk until a later START
    // moves a file over it.
    if (!fileExists(kResolverFile)) moveFile(kResolverBackup, kResolverFile);
  }
  (void)handOverToUpdates(*this, "ControlZor");  // the coordinator answers; without one nobody does
  // Says that the change rule admitted the request, not that the moves worked or that a
  // coordinator took the packet.
  return 1;
}
