// The application object of matrixapp: one per process.
#pragma once

#include "matrixapp/core/Uid.h"
#include "matrixapp/core/WideName.h"
#include "platform/DeviceRequests.h"

class ZorApp {
 public:
  static ZorApp& instance();

  // Loads the debug switches from the EEPROM block: every switch stored as
  // set is added to the list (switches already in the list stay). A block
  // without its marker (a blank EEPROM) empties the list and is cleared.
  // False, with the list unchanged, when the block cannot be read.
  bool initDebugSwitches();
  // Stores switch n (1..29) as set in the EEPROM, or clears every stored
  // switch for n = 0. False for any other n and when a write failed.
  bool writeDebugSwitch(int n);

  // The unit's own identity, loaded from the EEPROM at start.
  const Uid& uid() const { return uid_; }
  const WideName& systemName() const { return systemName_; }
  void setIdentity(const Uid& uid, const WideName& name) {
    uid_ = uid;
    systemName_ = name;
  }

  // Port counts of the device-information driver (low 16 bits of words 1
  // and 0); 16 and 64 until it has been read.
  int getTotalNumKivSidePorts() const { return static_cast<int>(deviceInfo_.kivSidePorts & 0xFFFF); }
  int getTotalNumCipSidePorts() const { return static_cast<int>(deviceInfo_.cipSidePorts & 0xFFFF); }
  void setDeviceInfo(const platform::DeviceInfo& info) { deviceInfo_ = info; }

  bool isSnmpAgentRunning() const { return snmpAgentRunning_; }

 private:
  ZorApp() = default;
  Uid uid_;
  WideName systemName_;
  platform::DeviceInfo deviceInfo_{64, 16, 0, 0, 0, 0};
  bool snmpAgentRunning_ = false;
};
