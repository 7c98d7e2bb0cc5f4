// End-to-end fixture: the folder of a simulated unit for the menu program
// (its MATRIX_ROOT), private and removed with the object. It starts empty,
// so the program's first start makes it a new unit; prepare() makes it one
// beforehand, for tests that put files in it first.
//
// The menu shows its first screen only once the main application has
// opened its ends of the console pipes: unless made kWithoutMainApp, the
// unit has a stand-in for them (mainApp()) that serves every session.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "menu/testsupport/MainAppPipePeer.h"

namespace menu_e2e {

class MenuUnit {
 public:
  static constexpr size_t kAdminPassword = 1500;  // 13 bytes
  static constexpr size_t kRecoveryFlag = 2022;

  enum MainApp { kWithMainApp, kWithoutMainApp };

  explicit MenuUnit(MainApp mainApp = kWithMainApp);
  ~MenuUnit();
  MenuUnit(const MenuUnit&) = delete;
  MenuUnit& operator=(const MenuUnit&) = delete;

  const std::string& folder() const { return folder_; }
  std::string file(const std::string& relative) const { return folder_ + "/" + relative; }
  // Makes the folder a unit (as the programs do when they start); false on
  // failure.
  bool prepare() const;

  bool exists(const std::string& relative) const;
  // The whole file, "" when it cannot be read.
  std::string readFile(const std::string& relative) const;
  bool writeFile(const std::string& relative, const std::string& text) const;
  // One byte of the EEPROM image; -1 when it cannot be read.
  int eepromByte(size_t offset) const;
  // `count` bytes of the EEPROM image ("" when they cannot be read), and
  // bytes written into it at `offset` (false on failure).
  std::string eepromBytes(size_t offset, size_t count) const;
  bool writeEeprom(size_t offset, const std::string& bytes) const;

  // The main application's pipe ends; nullptr without them.
  menu_testsupport::MainAppPipePeer* mainApp() const { return mainApp_.get(); }

 private:
  std::string folder_;
  std::unique_ptr<menu_testsupport::MainAppPipePeer> mainApp_;
};

}  // namespace menu_e2e
