// "System Management Menu": the configuration ID, the three bytes at
// offset 2018 of the configuration EEPROM that name the cluster of switches
// the unit belongs to. matrixapp reads them from the EEPROM on each use;
// nothing is sent to it.
//
//   1  Configuration ID  [ <six digits> ]  ("Invalid" when the stored bytes
//      are not six decimal digits); asks for 1 to 6 decimal digits, stores
//      them packed two per byte (123456 as 12 34 56, 42 as 00 00 42) and
//      says the change takes effect after a reboot
//   0  Exit: back to the parent menu
//
// The ID is read once, when the menu is built (an IoException passes out
// of the constructor); afterwards the label shows what was entered here.
// EEPROM access follows EepromAccess's rule with the busy messages
// "readConfigurationId() eeprom driver busy waiting 100ms..." and
// "writeConfigurationId() eeprom driver busy waiting 100ms...".
//
// Owns its items; single-threaded.
#pragma once

#include <cstdint>

#include "menu/TextMenu.h"

class SystemManagementMenu : public TextMenu {
 public:
  static constexpr int kConfigIdOffset = 2018;
  static constexpr int kConfigIdSize = 3;
  static constexpr int kConfigIdDigits = 6;
  static constexpr int kLargestConfigId = 999999;

  // Item "1".
  class ConfigIdItem : public TextMenuItem {
   public:
    explicit ConfigIdItem(SystemManagementMenu* menu);
    ~ConfigIdItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

    // 1 to 6 decimal digits (a leading minus sign is refused: "-0" would
    // store 000000 and show otherwise).
    static bool isValidConfigurationId(const classlib::String& text);
    // The stored ID as six digits, or "Invalid"; IoException
    // "SystemManagementMenu::ConfigIdItem::readConfigurationId" when the
    // EEPROM cannot be opened, positioned or read in full.
    classlib::String readConfigurationId();
    // Stores a valid ID; IoException
    // "SystemManagementMenu::ConfigIdItem::writeConfigurationId" when the
    // EEPROM cannot be opened, positioned or written in full.
    void writeConfigurationId(const classlib::String& text);
    // The prefix, a valid ID padded to six digits (any other text as it
    // is), " ]".
    void updateLabel(const classlib::String& text);

   private:
    SystemManagementMenu* menu_;  // not owned
    classlib::String labelPrefix_;
  };

  // "0".
  class ExitMenuItem : public TextMenuItem {
   public:
    explicit ExitMenuItem(SystemManagementMenu* menu);
    ~ExitMenuItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    SystemManagementMenu* menu_;  // not owned
  };

  // Reads the configuration ID (an IoException passes out).
  SystemManagementMenu(TextMenu* parent, const classlib::String& title);
  ~SystemManagementMenu() override;

  // Two line ends, the prompt, then one line (readLine()).
  classlib::String promptForInput(const classlib::String& prompt);

 private:
  ConfigIdItem configIdItem_;
  ExitMenuItem exitItem_;
};
