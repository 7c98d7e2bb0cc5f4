/*
 * Shows and resets the SNMP settings record through a copy held in memory, which the display lines
 * read byte by byte with getRecordByte(). A clear writes the defaults, shows the copy and sets a
 * flag; leaving the menu turns that flag into a single notification over the pipe. The display and
 * clear items wait for a key and then select the menu again, while the exit item returns to the
 * parent. The offsets used here must match the layout of the record's image.
 */
#include "menu/snmp/SnmpDebugMenu.h"

#include "menu/MenuTexts.h"

using classlib::ActionEvent;
using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace snmp_debug_menu {

// Record offsets of the fields the display shows.
constexpr int kState = 0;
// The names follow the state byte without gaps, 16 bytes each, so the destinations start at 1 + 3
// * 16 = 49.
constexpr int kNameFields[] = {1, 17, 33};
constexpr int kNameSize = 16;
constexpr int kFirstDestination = 49;
// Four address bytes, then four mask bytes; the fourth destination begins at 49 + 3 * 8 = 73 and
// ends at 80, the last byte of the record.
constexpr int kDestinationSize = 8;
constexpr int kFieldSize = 4;

// Indexed in step with kNameFields, so both must keep the same order.
const char* const kNameTitles[] = {
    "Read Community Name  :: ", "Write Community Name :: ", "Trap Community Name  :: "};
// The fourth address line has no number.
const char* const kAddressTitles[] = {"Trap IP Address 1 :: ", "Trap IP Address 2 :: ",
                                      "Trap IP Address 3 :: ", "Trap IP Address :: "};
const char* const kMaskTitles[] = {
    "Trap Mask 1 :: ", "Trap Mask 2 :: ", "Trap Mask 3 :: ", "Trap Mask 4 :: "};

}  // namespace snmp_debug_menu

// --- PerDataMenuItem -------------------------------------------------------

SnmpDebugMenu::PerDataMenuItem::PerDataMenuItem(SnmpDebugMenu* menu, int mode)
    : TextMenuItem(
          mode == kClear ? MenuTexts::clearStorageLabel : MenuTexts::displayStorageLabel,
          mode == kClear ? MenuTexts::clearStorageCommand : MenuTexts::displayStorageCommand),
      menu_(menu),
      mode_(mode) {}

SnmpDebugMenu::PerDataMenuItem::~PerDataMenuItem() = default;

void SnmpDebugMenu::PerDataMenuItem::actionPerformed(ActionEvent*) {
  if (mode_ == kClear) {
    menu_->clearStorage();
  } else {
    menu_->displayData();
  }
  menu_->pressAnyKey();
  menu_->select();
}

// --- ExitMenuItem ----------------------------------------------------------

SnmpDebugMenu::ExitMenuItem::ExitMenuItem(SnmpDebugMenu* menu)
    : TextMenuItem(MenuTexts::exitLabel, MenuTexts::exitCommand), menu_(menu) {}

SnmpDebugMenu::ExitMenuItem::~ExitMenuItem() = default;

void SnmpDebugMenu::ExitMenuItem::actionPerformed(ActionEvent*) { menu_->exitMenu(); }

// --- SnmpDebugMenu ---------------------------------------------------------

SnmpDebugMenu::SnmpDebugMenu(TextMenu* parent, const String& title,
                             const classlib::CorvaneUid& unitUid)
    : TextMenu(parent, title, MenuTexts::snmpDebugSubtitle),
      clearItem_(this, PerDataMenuItem::kClear),
      displayItem_(this, PerDataMenuItem::kDisplay),
      exitItem_(this) {
  // Has to be set before exitMenu() can send anything.
  pipeHandler_.setUid(unitUid);
  add(&clearItem_);
  add(&displayItem_);
  add(&exitItem_);
}

SnmpDebugMenu::~SnmpDebugMenu() = default;

int SnmpDebugMenu::getRecordByte(int index) const {
  // An index outside the image gives 0 and is not an error, so a caller cannot tell it from a
  // stored zero.
  return index >= 0 && index < SnmpNvRecord::kSize ? record_.image()[index] : 0;
}

void SnmpDebugMenu::displayData() {
  using namespace snmp_debug_menu;
  printLine(String("Snmp State :: ") + getRecordByte(kState));
  for (int n = 0; n < 3; ++n)
    printLine(String(kNameTitles[n]) + byteList(kNameFields[n], kNameFields[n] + kNameSize - 1));
  for (int d = 0; d < SnmpNvRecord::kDestinations; ++d) {
    // For d = 1 the address is bytes 57 to 60 and the mask bytes 61 to 64.
    const int address = kFirstDestination + d * kDestinationSize;
    const int mask = address + kFieldSize;
    printLine(String(kAddressTitles[d]) + joinedBytes(address, address + kFieldSize - 1, '.'));
    printLine(String(kMaskTitles[d]) + joinedBytes(mask, mask + kFieldSize - 1, '-'));
  }
}

void SnmpDebugMenu::clearStorage() {
  // Only the busy lines show a failed write; the display shows the defaults.
  static_cast<void>(record_.write(SnmpNvRecord::kDefaults));
  displayData();
  // Set whatever the write returned, and only a flag, so several clears lead to one notification
  // on exit.
  cleared_ = true;
}

void SnmpDebugMenu::exitMenu() {
  if (cleared_) {
    pipeHandler_.sendControl(PipeHandler::kUpdateSnmpSettings);
    // Reached only when the notification went out. If sendControl() throws, the flag stays set and
    // the menu is not left, so a later exit would send again.
    cleared_ = false;
  }
  returnToParentMenu();
}

String SnmpDebugMenu::byteList(int first, int last) const {
  String list;
  // The String around "[" is needed: a plain literal plus an int would move the pointer instead of
  // appending the number.
  for (int i = first; i <= last; ++i) list.append(String("[") + getRecordByte(i) + "] ");
  return list;
}

String SnmpDebugMenu::joinedBytes(int first, int last, char separator) const {
  // Starting with the first byte puts separators only between numbers, but it also means that one
  // byte is read even for an empty range.
  String joined(getRecordByte(first));
  for (int i = first + 1; i <= last; ++i) joined.append(separator).append(getRecordByte(i));
  return joined;
}
