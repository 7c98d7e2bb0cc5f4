/*
 * Lets the operator view and change an ID kept as packed decimal digits in three EEPROM bytes.
 * Building the menu builds its ID item, which reads the EEPROM at once and forms its label.
 * Choosing that item asks for text through the menu's console, checks it, writes it, and then
 * renews the label. The item ends by calling the menu's select(), so the same screen comes back,
 * while the exit item names the parent instead.
 */
#include "menu/SystemManagementMenu.h"

#include <fcntl.h>

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "menu/EepromAccess.h"
#include "menu/MenuTexts.h"

using classlib::ActionEvent;
using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace system_management_menu {

// Must be kConfigIdDigits long, since updateLabel() cuts its padding from here.
const String kZeros("000000");
const String kReadOperation("SystemManagementMenu::ConfigIdItem::readConfigurationId");
const String kWriteOperation("SystemManagementMenu::ConfigIdItem::writeConfigurationId");
const String kReadBusy("readConfigurationId() eeprom driver busy waiting 100ms...");
const String kWriteBusy("writeConfigurationId() eeprom driver busy waiting 100ms...");

// Two lower-case hexadecimal digits: a packed pair of decimal digits.
String packedDigits(uint8_t byte) {
  // A byte below 0x10 gives one digit, so 0x07 comes out as "7". Without the added zero the bytes
  // 00 00 42 would read as "0042".
  const String hex = classlib::Integer::toHexString(byte);
  return hex.length() == 1 ? String("0") + hex : hex;
}

}  // namespace system_management_menu

// --- ConfigIdItem ----------------------------------------------------------

SystemManagementMenu::ConfigIdItem::ConfigIdItem(SystemManagementMenu* menu)
    : TextMenuItem(String(), MenuTexts::configIdCommand),
      menu_(menu),
      labelPrefix_(MenuTexts::configIdLabel) {
  // The menu is still under construction here. Reading and labelling do not touch menu_, and must
  // not start to.
  updateLabel(readConfigurationId());
}

SystemManagementMenu::ConfigIdItem::~ConfigIdItem() = default;

void SystemManagementMenu::ConfigIdItem::actionPerformed(ActionEvent*) {
  const String text = menu_->promptForInput(MenuTexts::configIdPrompt);
  if (!isValidConfigurationId(text)) {
    menu_->printNewLine();
    menu_->printError(MenuTexts::invalidConfigId);
    menu_->pressAnyKey();
  } else {
    try {
      // The write comes before the label, so a throw skips updateLabel().
      writeConfigurationId(text);
      updateLabel(text);
      menu_->printNewLine();
      menu_->printLine(MenuTexts::rebootForChange);
    } catch (classlib::Exception* e) {
      delete e;  // the label keeps the ID the EEPROM still holds
      menu_->printNewLine();
      menu_->printError(MenuTexts::configIdNotSet);
      menu_->pressAnyKey();
    }
  }
  // Reached on success, refusal and failed write alike. Without it no next menu would be named and
  // the navigation loop would end.
  menu_->select();
}

bool SystemManagementMenu::ConfigIdItem::isValidConfigurationId(const String& text) {
  // The length test comes first: it keeps charAt(0) off an empty text and the parsed value within
  // an int.
  if (text.length() < 1 || text.length() > kConfigIdDigits || text.charAt(0) == '-') return false;
  int value;
  try {
    value = classlib::Integer::parseInt(text, 10);
  } catch (classlib::Exception* e) {
    delete e;  // not a number
    return false;
  }
  return value >= 0 && value <= kLargestConfigId;
}

String SystemManagementMenu::ConfigIdItem::readConfigurationId() {
  EepromAccess eeprom(O_RDONLY, system_management_menu::kReadBusy);
  uint8_t bytes[kConfigIdSize];
  if (!eeprom.seek(kConfigIdOffset) || eeprom.read(bytes, kConfigIdSize) != kConfigIdSize)
    throw new classlib::IoException(system_management_menu::kReadOperation);
  String text;
  // A nibble above 9 turns into a letter: 12 3A 56 gives "123a56", which fails the decimal check
  // below.
  for (uint8_t byte : bytes) text.append(system_management_menu::packedDigits(byte));
  return isValidConfigurationId(text) ? text : MenuTexts::invalid;
}

// The text must have passed isValidConfigurationId(); it is not checked again here, and base 16
// would accept letters too.
void SystemManagementMenu::ConfigIdItem::writeConfigurationId(const String& text) {
  // The decimal digits read as hexadecimal ones give the packed form.
  const int packed = classlib::Integer::parseInt(text, 16);
  const uint8_t bytes[kConfigIdSize] = {static_cast<uint8_t>(packed >> 16),
                                        static_cast<uint8_t>(packed >> 8),
                                        static_cast<uint8_t>(packed)};
  EepromAccess eeprom(O_WRONLY, system_management_menu::kWriteBusy);
  if (!eeprom.seek(kConfigIdOffset) || !eeprom.write(bytes, kConfigIdSize))
    throw new classlib::IoException(system_management_menu::kWriteOperation);
}

void SystemManagementMenu::ConfigIdItem::updateLabel(const String& text) {
  String label = labelPrefix_;
  // "42" gets four zeros. "Invalid" must skip this step, as its seven characters would make the
  // substring end at -1.
  if (isValidConfigurationId(text))
    label.append(system_management_menu::kZeros.substring(0, kConfigIdDigits - text.length()));
  setLabel(label + text + MenuTexts::labelEnd);
}

// --- ExitMenuItem ----------------------------------------------------------

SystemManagementMenu::ExitMenuItem::ExitMenuItem(SystemManagementMenu* menu)
    : TextMenuItem(MenuTexts::exitLabel, MenuTexts::exitCommand), menu_(menu) {}

SystemManagementMenu::ExitMenuItem::~ExitMenuItem() = default;

void SystemManagementMenu::ExitMenuItem::actionPerformed(ActionEvent*) {
  menu_->returnToParentMenu();
}

// --- SystemManagementMenu --------------------------------------------------

SystemManagementMenu::SystemManagementMenu(TextMenu* parent, const String& title)
    : TextMenu(parent, title, MenuTexts::systemManagementSubtitle),
      configIdItem_(this),
      exitItem_(this) {
  add(&configIdItem_);
  add(&exitItem_);
}

SystemManagementMenu::~SystemManagementMenu() = default;

// An overlong line arrives as an empty text, which the ID check refuses.
String SystemManagementMenu::promptForInput(const String& prompt) {
  printNewLine();
  printNewLine();
  print(prompt);
  return readLine();
}
