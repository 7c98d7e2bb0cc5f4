// The unit's own identity: its Uid and system name. Start-up loads them from
// the EEPROM (ZorApp::loadIdentity) and configure packets change them; every
// layer reads them here when it needs them, so no object keeps a copy taken
// before they were loaded.
//
// main builds one before the application object and installs it; tests
// install their own. Thread-safe: one lock guards both fields.
#pragma once

#include <mutex>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

class UnitIdentity {
 public:
  // The identity main() installed.
  static UnitIdentity& instance();
  static UnitIdentity* install(UnitIdentity* identity);

  // The empty Uid and name, until start-up loads them.
  UnitIdentity() = default;
  UnitIdentity(const Uid& uid, const WideName& name);
  UnitIdentity(const UnitIdentity&) = delete;
  UnitIdentity& operator=(const UnitIdentity&) = delete;

  Uid uid() const;
  WideName systemName() const;
  void set(const Uid& uid, const WideName& name);
  void setSystemName(const WideName& name);

 private:
  mutable std::mutex mutex_;
  Uid uid_;
  WideName systemName_;
};
