// The console menu's own EEPROM fields read at start-up (and by "-c") and
// written after a failure, each reached by the access rule of EepromAccess.
#pragma once

#include "lib/id/CorvaneUid.h"

// Offsets in "/dev/i2c1a".
constexpr long kAdminPasswordOffset = 1500;
constexpr long kUnitUidOffset = 1978;
constexpr long kRecoveryFlagOffset = 2022;

// The administrator's crypted password kept at kAdminPasswordOffset (13
// bytes; 13 zero bytes when none is set): the 13 characters when all of
// them are crypt characters (LinuxAccountHandler::isCryptedPassword), else
// "" (a blank or foreign field must never become a line of the password
// file). Busy message "readCryptedAdminPassword() - eeprom busy waiting
// 100ms". IoException (empty message) when the device cannot be opened,
// positioned or read in full.
classlib::String readCryptedAdminPassword();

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
