// One port of the unit as the port scanner follows it through discovery:
// its discovery state, whether changes of its connectivity bit are
// reported, its LED's blink code, and the counters of the scanner's passes.
// A plain value: the scanner guards every Port with its port lock.
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/base/PortNumbers.h"

enum class PortState : uint32_t {
  NONE = 0,     // no device (initial, and after the device was lost)
  WAIT = 1,     // user port: plugged in, the station is expected to ping
  PING_TX = 2,  // server port: plugged in, pinged while it reads connected
  ECHO_RX = 3,  // defined and printed, never entered
  INFO_TX = 4,  // defined and printed, never entered
  INFO_RX = 5,  // defined and printed, never entered
  NAME_TX = 6,  // answered and recorded; its information (and name) asked for
  NAME_RX = 7,  // discovery complete; LED on
  ERROR = 8,    // faulty or misplaced device; the LED blinks a code
};

// "NONE" .. "ERROR"; "" for any other value.
const char* portStateName(PortState state);

class Port {
 public:
  explicit Port(PortNumber number) : number_(number) {}

  PortNumber number() const { return number_; }
  PortState state() const { return state_; }
  void setState(PortState state) { state_ = state; }
  bool scanEnabled() const { return scan_; }
  void setScanEnabled(bool on) { scan_ = on; }
  bool ledOn() const { return led_; }
  bool winking() const { return wink_; }
  uint32_t winkPeriod() const { return winkPeriod_; }
  uint32_t passCounter() const { return passes_; }
  uint32_t retryCount() const { return retries_; }

  // A device was plugged in: WAIT (user port) or PING_TX (server port),
  // LED flag and counters cleared, wink and scan flags kept. A port in
  // NAME_RX or ERROR (its blink code) keeps everything: false then.
  bool deviceFound();
  // NONE, LED and wink off, counters cleared, scan on.
  void clear();
  // States 1 to 6 are in discovery; NONE, NAME_RX and ERROR are idle.
  bool isDiscoveryIdle() const;
  // LED flag on, NAME_RX.
  void setDiscovered();

  // A blink code of `blinks`: LED off, wink on, period 2n + 3, counter 0.
  void startWink(uint32_t blinks);
  void stopWink();
  // One step of the blink code: true when the LED is to be set to
  // toggleLed()'s value. A cycle is n blinks (one step on, one off) and five
  // dark steps.
  bool winkTick();
  // Flips the LED flag; its new value.
  bool toggleLed();

  // Counts one scanner pass in discovery; true (and the count back to 0)
  // once more than `limit` passes were counted.
  bool passLimitExceeded(uint32_t limit);
  void countRetry() { ++retries_; }

 private:
  PortNumber number_;
  PortState state_ = PortState::NONE;
  bool scan_ = true;
  bool led_ = false;
  bool wink_ = false;
  uint32_t winkPeriod_ = 0;
  uint32_t winkCounter_ = 0;
  uint32_t passes_ = 0;
  uint32_t retries_ = 0;

  friend std::ostream& operator<<(std::ostream& out, const Port& port);
};

// "Port [81] \t Scan[ON ] Led[OFF] Wink[OFF] PortState[PING_TX] Time [0]
// Led[0]  Aux[3]  Retry[0]": each flag's ON/OFF stands before the next
// field's name.
std::ostream& operator<<(std::ostream& out, const Port& port);
