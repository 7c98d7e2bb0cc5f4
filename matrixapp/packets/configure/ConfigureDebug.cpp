/*
 * Carries a debug switch number and, on the receive side, applies it to the running process before
 * storing it in the EEPROM. Building, reading and printing change no switch; only process() does.
 */
#include "matrixapp/packets/configure/ConfigureDebug.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/configure/ConfigureNames.h"

ConfigureDebug::ConfigureDebug(const Uid& destination, uint32_t action, uint32_t debugSwitch)
    : ConfigurePacket(kCommand, kSize, destination, action), debugSwitch_(debugSwitch) {}

ConfigureDebug::ConfigureDebug(const uint8_t* bytes, size_t size)
    : ConfigurePacket(bytes, size), debugSwitch_(receivedByte(bytes, size, kSwitchOffset)) {}

void ConfigureDebug::byteize(uint8_t* out) const {
  writeConfigureStart(out);
  out[kSwitchOffset] = static_cast<uint8_t>(debugSwitch_);
}

void ConfigureDebug::print(std::ostream& out, uint32_t mask) const {
  if (printConfigureStart(out, mask, " ConfigureDebug   : "))
    out << "] DebugSwitch[" << ConfigureNames::debugSwitch(debugSwitch_) << "]";
}

int ConfigureDebugZor::process() {
  // The action is tested first, so the change rule is consulted for SET only.
  if (action() != SET || !ChangeRule::allows(*this, "ConfigureDebugZor::process()")) return 0;
  // Number 0 clears all switches and 3 turns on switch 3; in both cases the received number, 0
  // included, is then stored.
  if (debugSwitch() == NONE)
    Debug::instance().clearSwitches();
  else
    Debug::instance().addSwitch(debugSwitch());
  (void)EepromHandler::instance().setDebugSwitch(static_cast<int>(debugSwitch()));  // logged there
  // The result is 1 whatever the EEPROM store returned, since the running switches have already
  // changed.
  return 1;
}
