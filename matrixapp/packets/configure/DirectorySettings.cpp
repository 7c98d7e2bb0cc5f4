/*
 * Keeps one settings object reachable through the Installed slot for its type; nothing here
 * creates or deletes it.
 */
#include "matrixapp/packets/configure/DirectorySettings.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

DirectorySettings* DirectorySettings::service(const char* who) {
  DirectorySettings* settings = Installed<DirectorySettings>::get();
  // The log line does not replace the caller's own null test.
  if (!settings) DIAG_IF(CRITICAL_ERRORS) << who << " - no directory settings";
  return settings;
}

DirectorySettings* DirectorySettings::install(DirectorySettings* settings) {
  return Installed<DirectorySettings>::exchange(settings);
}
