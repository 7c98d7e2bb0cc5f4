// The console menu's own EEPROM fields used at start-up and exit, each
// reached by the access rule of EepromAccess.
#pragma once

// Offsets in "/dev/i2c1a".
constexpr long kRecoveryFlagOffset = 2022;

// Writes the recovery flag (the value 1 at kRecoveryFlagOffset) after an
// unexpected failure; busy message "eeprom driver busy waiting 100ms...".
// On success prints "eepromRecovery was successful" as a line and returns
// true; returns false when the device cannot be opened, positioned or
// written. Never throws.
bool eepromRecovery();
