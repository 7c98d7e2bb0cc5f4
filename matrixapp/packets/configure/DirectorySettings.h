// The directory-login settings as the ConfigureNet packets read and set
// them: the login service, which lives in a higher layer, is installed here
// at start-up (through an adapter of the application).
//
// Called on the dispatch thread.
#pragma once

#include "matrixapp/db/LdapChunk.h"

class DirectorySettings {
 public:
  virtual ~DirectorySettings() = default;

  // The one installed; null (with a line under switch 1 naming `who`) when
  // none is.
  static DirectorySettings* service(const char* who);
  // Installs `settings` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static DirectorySettings* install(DirectorySettings* settings);

  // The settings in use, search password included.
  virtual LdapChunk current() const = 0;
  // Takes every setting of `settings` and stores them (EEPROM block and
  // resolver file). True when the EEPROM took them.
  [[nodiscard]] virtual bool save(const LdapChunk& settings) = 0;
  // Back to the default settings, stored the same way.
  [[nodiscard]] virtual bool reset() = 0;
};
