// Test helper: the unit's own services that stand on the platform alone,
// built for the test and installed as their X::instance() while the helper
// lives: the EEPROM handler (its counters unread), the unit's identity and
// the device-information lock.
// Declare it before the objects whose threads use them.
//
//   UnitServices services(kOwnUid, WideName("sw"));
//   EXPECT_EQ(UnitIdentity::instance().uid(), kOwnUid);
#pragma once

#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/testing/ScopedInstall.h"

class UnitServices {
 public:
  // The identity a unit has before start-up loads it: the empty Uid and name.
  UnitServices() = default;
  UnitServices(const Uid& uid, const WideName& name) : identity_(uid, name) {}

  EepromHandler& eeprom() { return *eeprom_; }
  UnitIdentity& identity() { return *identity_; }

 private:
  InstalledObject<EepromHandler> eeprom_;
  InstalledObject<UnitIdentity> identity_;
  InstalledObject<DiInterface> di_;
};
