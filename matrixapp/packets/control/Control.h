// A control command (0x45, 21 bytes, short form): one purpose byte (20).
// The switch sends it to pods (firmware upgrade), to the SNMP agent (keep
// quiet, settings changed) and as the answer to file-transfer and
// encryption requests; it acts on it from the management software, the
// console menu and the SNMP agent.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class Control : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x45;
  static constexpr size_t kSize = 21;
  static constexpr size_t kPurposeOffset = 20;

  enum Purpose : uint32_t {
    KEEP_QUIET = 16,
    ALL_CLEAR = 17,
    UPGRADE_FIRMWARE = 18,
    UPGRADE_FPGA = 19,
    RESET_MOUSE = 34,
    RESET_WHEEL_MOUSE = 51,
    PERFORM_VCM = 68,
    VCM_DONE = 69,
    UPDATE_NETWORK_SETTINGS = 80,
    UPDATE_CONFIG_ID = 81,
    UPDATE_PASSWORD = 82,
    UPDATE_SNMP_SETTINGS = 83,
    SOFTWARE_RESET = 90,
    WATCHDOG_NO_RESET = 91,
    START_FTP_SERVER = 145,
    FTP_STARTED = 146,
    STOP_FTP_SERVER = 147,
    FTP_STOPPED = 148,
    ENCRYPTION_ENABLE = 149,
    ENCRYPTION_DISABLE = 150,
    ENCRYPTION_ENABLED = 151,
    ENCRYPTION_DISABLED = 152,
  };

  // From the unit's own Uid.
  Control(const Uid& destination, uint32_t purpose);
  // From `size` (at least 4) received bytes.
  Control(const uint8_t* bytes, size_t size);

  uint32_t purpose() const { return purpose_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

  // The printed name of a purpose; "" for one without a name.
  static const char* purposeName(uint32_t purpose);

 private:
  uint32_t purpose_ = 0;
};

// The receive action, by purpose (the sender is the source Uid, the port
// the arrival port):
//   80-83    from the console menu only: bring the SNMP agent in line with
//            the EEPROM's SNMP setting (start, refresh or quieten it)
//   90, 91   by the change rule: tell the SNMP agent the switch goes off
//            (unless the agent asked), then reboot; the reboot's result
//   145, 147 by the change rule: move the resolver file aside (145) or
//            back when it is absent (147), then hand the packet to the
//            update coordinator (UpdateActions), which answers; 1
//   149, 150 acknowledged with 151, 152; 1
// Anything else, or a refused request, does nothing and gives 0.
class ControlZor : public Control {
 public:
  using Control::Control;
  int process() override;

 private:
  void bringSnmpAgentInLine();
  int reboot();
  int fileTransfer();
};
