/*
 * Holds the state changes and counters of one port, without locking and without touching the
 * board: methods change flags, and the scanner writes the LED itself. A plugged-in device starts
 * discovery, which ends in NAME_RX or ERROR, and clear() brings the port back to its initial
 * state. Blink codes and retry timing advance by one step per call, so their speed is set by how
 * often the scanner calls.
 */
#include "matrixapp/switching/Port.h"

#include <cstddef>

const char* portStateName(PortState state) {
  static const char* const kNames[] = {"NONE",    "WAIT",    "PING_TX", "ECHO_RX", "INFO_TX",
                                       "INFO_RX", "NAME_TX", "NAME_RX", "ERROR"};
  const auto index = static_cast<size_t>(state);
  return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "";
}

bool Port::deviceFound() {
  // A blink code set while the echo was handled, before this pass saw the
  // device, is kept like a finished discovery.
  if (state_ == PortState::NAME_RX || state_ == PortState::ERROR) return false;
  // A user port waits for the station's ping, while a server port is pinged by the unit.
  state_ = number_ < kFirstServerPort ? PortState::WAIT : PortState::PING_TX;
  led_ = false;
  winkPeriod_ = 0;
  winkCounter_ = 0;
  passes_ = 0;
  retries_ = 0;
  return true;
}

void Port::clear() {
  state_ = PortState::NONE;
  led_ = false;
  wink_ = false;
  winkPeriod_ = 0;
  winkCounter_ = 0;
  passes_ = 0;
  retries_ = 0;
  scan_ = true;
}

bool Port::isDiscoveryIdle() const {
  return state_ == PortState::NONE || state_ == PortState::NAME_RX || state_ == PortState::ERROR;
}

void Port::setDiscovered() {
  led_ = true;
  state_ = PortState::NAME_RX;
}

void Port::startWink(uint32_t blinks) {
  led_ = false;
  wink_ = true;
  // For 2 blinks the period is 7: counters 0 to 3 toggle the LED, 4 to 7 are dark and 8 starts
  // over, nine steps in all.
  winkPeriod_ = 2 * blinks + 3;
  winkCounter_ = 0;
}

void Port::stopWink() {
  wink_ = false;
  winkPeriod_ = 0;
}

// Unsigned arithmetic on purpose: with a period below 4 the dark test never
// holds.
bool Port::winkTick() {
  // This step only resets the counter and is the fifth dark one; the next call starts the first
  // blink.
  if (winkCounter_ > winkPeriod_) {
    winkCounter_ = 0;
    return false;
  }
  const bool dark = winkCounter_ > winkPeriod_ - 4;
  ++winkCounter_;
  // In the dark part the LED is toggled only if it is still lit, so it ends up off and stays off.
  return dark ? led_ : true;
}

bool Port::toggleLed() {
  led_ = !led_;
  return led_;
}

bool Port::passLimitExceeded(uint32_t limit) {
  // With a limit of 40 the first 40 calls return false and the 41st returns true and starts the
  // count again, so a stuck port comes due every 41 passes.
  if (++passes_ <= limit) return false;
  passes_ = 0;
  return true;
}

std::ostream& operator<<(std::ostream& out, const Port& port) {
  const auto onOff = [](bool on) { return on ? "ON ] " : "OFF] "; };
  out << "Port [" << std::hex << port.number_ << std::dec << "] \t Scan[" << onOff(port.scan_)
      << "Led[" << onOff(port.led_) << "Wink[" << onOff(port.wink_) << "PortState["
      << portStateName(port.state_) << "] Time [" << port.winkPeriod_ << "] Led["
      << port.winkCounter_ << "]  Aux[" << port.passes_ << "]  Retry[" << port.retries_ << "]";
  return out;
}
