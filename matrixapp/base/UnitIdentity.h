// The unit's own identity: its Uid and system name. Start-up loads them from
// the EEPROM (ZorApp::loadIdentity) and configure packets change them; every
// layer reads them here when it needs them, so no object keeps a copy taken
// before they were loaded.
//
// Thread-safe: one lock guards both fields.
#pragma once

#include <mutex>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

class UnitIdentity {
 public:
  static UnitIdentity& instance();

  Uid uid() const;
  WideName systemName() const;
  void set(const Uid& uid, const WideName& name);
  void setSystemName(const WideName& name);

 private:
  UnitIdentity() = default;

  mutable std::mutex mutex_;
  Uid uid_;
  WideName systemName_;
};
