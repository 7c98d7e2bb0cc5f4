// Test helper: the flash handler, the persistent tables and the
// configuration-ID filter of a test's own, installed as their instance()
// for the helper's lifetime, as main installs them. The tables start empty
// and unread, as main builds them: a test that needs them loaded from the
// unit's flash calls persist().init(), as start-up does.
//
//   InstalledTables tables;
//   tables.persist().init();
#pragma once

#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/FlashHandler.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/testing/ScopedInstall.h"

class InstalledTables {
 public:
  FlashHandler& flash() { return *flash_; }
  PersistDB& persist() { return *persist_; }
  ConfigIdFilter& configIds() { return *configIds_; }

 private:
  InstalledObject<FlashHandler> flash_;
  InstalledObject<PersistDB> persist_;
  InstalledObject<ConfigIdFilter> configIds_;
};
