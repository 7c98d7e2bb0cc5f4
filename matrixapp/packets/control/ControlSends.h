// The sender facade's control operations (see PaxonHandlerZor).
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Uid;

class ControlSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static ControlSends& instance();

  // Control with the purpose its name gives.
  void sendUpgradeFirmware(PortNumber port, const Uid& destination);
  void sendWatchdogNoReset(PortNumber port, const Uid& destination);
  void replyFtpStarted(PortNumber port, const Uid& destination);
  void replyFtpStopped(PortNumber port, const Uid& destination);
  void replyEncryptionEnabled(PortNumber port, const Uid& destination);
  void replyEncryptionDisabled(PortNumber port, const Uid& destination);
  void sendUpdateSnmpSettings(PortNumber port, const Uid& destination);
  // Kind 2: UPGRADE FPGA; kind 3: UPGRADE FIRMWARE; any other kind sends
  // nothing.
  void sendUpgradeRequest(PortNumber port, const Uid& destination, uint32_t kind);
  // KEEP QUIET to the SNMP agent (family 0x75, other bytes 0) on its pipe.
  void sendSnmpKeepQuiet();

 protected:
  ~ControlSends() = default;
};
