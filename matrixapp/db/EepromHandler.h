// The configuration EEPROM ("/dev/i2c1a"): the unit's identity, directory
// settings, debug switches and event counters, at the offsets the unit has
// always used. Every access opens the device, seeks to an absolute offset,
// does one read or write and closes it again; the console menu program uses
// the same device on its own.
//
// All accesses of this process are serialised by one lock; an operation on
// several fields takes it once per field. Results are success flags: a
// failed, refused or short transfer, or a lock that cannot be taken, is a
// failure, and failures are logged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/LdapChunk.h"
#include "matrixapp/sync/MutexObject.h"

class EepromHandler {
 public:
  // EEPROM offsets of the fields this program uses.
  enum Offset : int {
    SNMP_STATE = 1360,
    DEBUG_SWITCHES = 1948,
    SYSTEM_UID = 1978,
    SYSTEM_NAME = 1986,
    RESPAWN_COUNTER = 2016,  // crashes that restarted the unit
    CONFIG_ID = 2018,
    LINK_FAILURE_COUNTER = 2023,   // packets the server-link master gave up on
    ROUTE_TIMEOUT_COUNTER = 2024,  // route requests whose wait expired
    WATCHDOG_COUNTER = 2025,       // expiries of the dispatch watchdog
  };
  static constexpr size_t kDebugBlockSize = 30;  // marker + switches 1..29
  static constexpr uint8_t kDebugBlockMarker = 0xEE;
  static constexpr int kHighestDebugSwitch = 29;
  static constexpr size_t kConfigIdSize = 3;
  static constexpr uint8_t kCounterLimit = 254;  // 0xFF would read as blank

  // The handler main() installed; tests build their own over a simulated
  // unit.
  static EepromHandler& instance();
  static EepromHandler* install(EepromHandler* handler);

  // Touches no device: the counters stay unread until loadCounters.
  EepromHandler() = default;
  EepromHandler(const EepromHandler&) = delete;
  EepromHandler& operator=(const EepromHandler&) = delete;

  // Reads the four event counters (0xFF, a blank byte, counts as 0; a
  // counter that cannot be read is read again when first counted). Start-up
  // calls it before the first other access (ZorApp::init).
  void loadCounters();

  bool readBytes(int offset, unsigned length, uint8_t* buffer);
  bool writeBytes(int offset, unsigned length, const uint8_t* bytes);

  // The stored Uid; the invalid Uid when it cannot be read or its family
  // code is unknown.
  Uid readSystemUid();
  bool writeSystemUid(const Uid& uid);
  // The stored name (empty when it cannot be read).
  WideName readSystemName();
  // The first `length` (at most 30) raw bytes of the stored name.
  bool readSystemNameBytes(uint8_t* buffer, int length);
  bool writeSystemName(const WideName& name);

  bool readConfigId(uint8_t (&id)[kConfigIdSize]);

  bool readDebugSwitches(uint8_t (&block)[kDebugBlockSize]);
  // n in 1..29 marks the block and sets switch n (a block not yet marked is
  // written whole, so no stale byte turns a switch on); 0 clears the whole
  // block; any other n writes nothing and fails. False when a transfer
  // failed.
  bool setDebugSwitch(int n);

  // The directory block's fifteen fields are transferred one at a time, in
  // the order the unit has always used; the transfer stops at the first
  // failure, leaving the later fields untouched.
  bool readLdapChunk(LdapChunk& chunk);
  bool writeLdapChunk(const LdapChunk& chunk);

  // Counts one event in the counter at `offset` (one of the four counter
  // offsets), saturating at 254; the result is that of the write.
  bool incrementCounter(int offset);
  // The counter as cached: read by loadCounters or the first count, then
  // as counted; 0 while it is unread.
  uint8_t counter(int offset) const;

  // True when the SNMP state byte could be read and is 1.
  bool isSnmpEnabled();
  void printRespawnCounter() const;

 private:
  static constexpr int kCounters = 4;
  static constexpr int kUnknown = -1;  // a counter whose byte could not be read

  // Index of the counter at `offset` in counters_, or -1.
  static int counterIndex(int offset);

  // The steps of a transfer, under lock_.
  // Opens the device for reading or writing and positions it at `offset`;
  // -1 (logged) on failure.
  int openAt(bool forWriting, int offset) REQUIRES(lock_);
  bool readLocked(int offset, unsigned length, uint8_t* buffer) REQUIRES(lock_);
  bool writeLocked(int offset, unsigned length, const uint8_t* bytes) REQUIRES(lock_);
  // The cached counter, read from the EEPROM when its byte is still unknown.
  bool loadCounter(int index, int offset) REQUIRES(lock_);

  // Held for each transfer; a thread holding it is not cancelled midway.
  mutable MutexObject lock_;
  // Respawn, link-failure, route time-out and watchdog counters, in the
  // order of counterIndex.
  int counters_[kCounters] GUARDED_BY(lock_) = {kUnknown, kUnknown, kUnknown, kUnknown};
};
