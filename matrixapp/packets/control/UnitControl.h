// What the Control receive action asks of the application object, which
// lives in a higher layer and installs itself here at start-up: the SNMP
// agent's state and start, and the unit's reboot.
//
// Called on the dispatch thread.
#pragma once

class UnitControl {
 public:
  virtual ~UnitControl() = default;

  // The one installed; null (with a line under switch 1 naming `who`) when
  // none is.
  static UnitControl* service(const char* who);
  // Installs `control` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static UnitControl* install(UnitControl* control);

  // Whether the EEPROM's SNMP setting is on.
  virtual bool isSnmpEnabled() = 0;
  virtual bool isSnmpAgentRunning() const = 0;
  // Starts the agent program and marks it running.
  virtual bool startSnmpAgent() = 0;
  // Marks the agent stopped; the program itself keeps running (it was told
  // to keep quiet).
  virtual bool stopSnmpAgent() = 0;
  // Pauses 2 s, then asks the unit-control device to reboot; false when the
  // request failed.
  virtual bool rebootSystem() = 0;
};
