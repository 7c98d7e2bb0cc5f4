// The console menu's own EEPROM fields used at start-up and exit, each
// reached by the access rule of EepromAccess.
#pragma once

#include "lib/CorvaneUid.h"

// Offsets in "/dev/i2c1a".
constexpr long kUnitUidOffset = 1978;
constexpr long kRecoveryFlagOffset = 2022;

// The unit identifier stored at kUnitUidOffset (its 8 bytes); busy message
// "eeprom driver busy waiting 100ms...". When the device cannot be opened,
// prints "Could not open the eeprom driver" as a line and returns an
// identifier that is not valid. A failed seek throws IoException (empty
// message), fewer than 8 bytes CorvaneUid::readFrom's IoException; stored
// bytes of another product family give an identifier that is not valid.
classlib::CorvaneUid readUnitUid();

// Writes the recovery flag (the value 1 at kRecoveryFlagOffset) after an
// unexpected failure; busy message "eeprom driver busy waiting 100ms...".
// On success prints "eepromRecovery was successful" as a line and returns
// true; returns false when the device cannot be opened, positioned or
// written. Never throws.
bool eepromRecovery();
