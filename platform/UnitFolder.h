// Makes a folder a simulated unit: creates whatever is missing and leaves
// what exists alone, so an empty folder becomes a new unit with blank
// EEPROM and flash, and a used one keeps its state.
//
//   unit.conf                  defaults (UnitConfig::defaultText)
//   dev/i2c1a, dev/fl          EEPROM (2048 bytes) and flash (8 MiB), 0xFF
//   dev/serialToMainApp, dev/serialFromMainApp,
//   dev/snmpToMainApp, dev/snmpFromMainApp   FIFOs
//   etc/ tmp/ home/adminupgrade_user/ usr/bin/ bin/ sbin/
//   var/state/ var/log/ var/run/ proc/net/
//   usr/bin/dirgatec, usr/bin/dirgated   links to the built programs
//                                        (when they are built)
#pragma once

#include <string>

namespace platform {

class UnitFolder {
 public:
  static constexpr long kEepromSize = 2048;
  static constexpr long kFlashSize = 8L * 1024 * 1024;

  // False (errno set) when the folder or a part of it cannot be made; the
  // part's path then goes to `failed` when given.
  static bool prepare(const std::string& folder, std::string* failed = nullptr);

 private:
  // Each returns the path it could not make, "" when all is made.
  static std::string makeFolders(const std::string& folder);
  static std::string makeFiles(const std::string& folder);
  static std::string makeFifos(const std::string& folder);
  static void linkPrograms(const std::string& folder);
};

}  // namespace platform
