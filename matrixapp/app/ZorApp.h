// Zor in the name: the matrix switch, this unit.
// The application object of matrixapp: one per process. It holds the unit's
// identity, port counts and own system-information block, and brings the
// program up: init() switches the links off, installs the signal handlers,
// loads the EEPROM's counters, switches, identity and device information,
// starts the debug-switch reloader and builds the block;
// run() starts the tables, the threads and the data links side by side.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <random>

#include "matrixapp/app/SysInfoBlock.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/comms/SnmpAgentState.h"
#include "matrixapp/packets/control/UnitControl.h"
#include "platform/DeviceRequests.h"

class ZorApp : public SnmpAgentState, public UnitControl {
 public:
  static constexpr size_t kSysInfoBlockSize = SysInfoBlock::kMaxSize;

  // The application object main() installed; tests install their own.
  static ZorApp& instance();
  static ZorApp* install(ZorApp* app);
  ZorApp() = default;

  // The EEPROM handler, the unit identity, the debug-switch reloader and the
  // crosspoint must be installed.
  bool init();
  // Brings the unit up, opening the communications controller at its step.
  // The device database, the packet factory, the port scanner, device
  // discovery, the route handler, the login service and the communications
  // controller must be installed.
  // Returns
  // once start-up has finished (the caller ends the main thread); without a
  // loaded FPGA it blinks the LEDs for ever.
  void run();

  // Loads the debug switches from the EEPROM block: every switch stored as
  // set is added to the list (switches already in the list stay). A block
  // without its marker (a blank EEPROM) empties the list and is cleared.
  // False, with the list unchanged, when the block cannot be read.
  bool initDebugSwitches();
  // Stores switch n (1..29) as set in the EEPROM, or clears every stored
  // switch for n = 0. False for any other n and when a write failed.
  bool writeDebugSwitch(int n);

  // The unit's own identity (kept in UnitIdentity), loaded from the EEPROM
  // at start.
  Uid uid() const;
  WideName systemName() const;
  void setIdentity(const Uid& uid, const WideName& name);
  bool loadIdentity();
  bool writeUid(const Uid& uid);
  bool setSystemName(const WideName& name);

  // Port counts of the device-information driver (low 16 bits of words 1
  // and 0); 16 and 64 until it has been read.
  int getTotalNumKivSidePorts() const {
    return static_cast<int>(deviceInfo_.kivSidePorts & 0xFFFF);
  }
  int getTotalNumCipSidePorts() const {
    return static_cast<int>(deviceInfo_.cipSidePorts & 0xFFFF);
  }
  void setDeviceInfo(const platform::DeviceInfo& info) { deviceInfo_ = info; }
  bool readDeviceInfo();

  // Data links: all off, or on for the server side (and the user side too).
  bool setLUMOComms(bool on, bool userSideToo);
  bool isFpgaLoaded();
  bool rebootSystem() override;
  bool isSnmpEnabled() override;
  bool isSnmpAgentRunning() const override { return snmpAgentRunning_; }
  // For tests: the agent's state without starting or stopping it.
  void setSnmpAgentRunning(bool running) { snmpAgentRunning_ = running; }
  bool startSnmpAgent() override;
  bool stopSnmpAgent() override;
  bool readConfigId(uint8_t (&id)[3]);

  // The own block list (90, 86 or 78 bytes), with the own address fields
  // refreshed; `destination` holds kSysInfoBlockSize bytes. Its length.
  size_t getSysInfoBlock(uint8_t* destination);
  size_t sysInfoLength() const { return sysInfoBlock_.length(); }
  void buildSysInfoBlock();
  void setSysInfoMasterAddress(uint32_t address);

  // Test-server mode: 127, 511 or 1023 pods by debug switch 13, 14 or 15
  // (the highest set wins), 0 when none is set.
  static int testServerCount();
  // v for v up to 9, 0 above 99, else its two decimal digits as nibbles.
  static uint8_t toBcd(int value);
  // Announces `count` made-up pods with random names as reached through the
  // switch on the first server port, then waits 10 s.
  void createImaginaryServers(int count);

  // Signal handler of SIGSEGV and SIGUSR1.
  static void debugSignalHandler(int signalNumber);

 private:
  // One line when the EEPROM gives no usable identity (cut short, or holding
  // no valid UID without being blank) and what the unit runs with instead.
  static void reportUnusableEeprom();
  void installSignalHandlers();
  void startRouteHandler();
  // Loads the login service's settings and starts its worker.
  bool startAuthenticationDaemon();
  void startCommunications();
  void clearMatrixOutputs();
  void printBanner();
  void doInitialScans();
  void waitForDevicesInitialized(int count);
  void blinkForever();
  static WideName makeRandomName(std::minstd_rand& random);

  bool smallUnit_ = false;
  platform::DeviceInfo deviceInfo_{64, 16, 0, 0, 0, 0};
  std::atomic<bool> snmpAgentRunning_{false};
  SysInfoBlock sysInfoBlock_;
  bool fourPortUnit_ = false;
};
