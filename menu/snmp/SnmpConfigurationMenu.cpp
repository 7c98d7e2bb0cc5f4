/*
 * Menu for editing an SNMP record: on/off state, three community names, four trap addresses and a
 * trap mask. Items change the record in memory through menu_->record() and set the menu's modified
 * flag; nothing is written until the apply item calls applyChanges(), while the discard item
 * rereads the record instead. The trap mask takes another path: it sits in the static trapMask and
 * is compared with the record only on apply. Name and address items cache the value they show, so
 * after the record changes underneath them getValue() must run before updateLabel().
 */
#include "menu/snmp/SnmpConfigurationMenu.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/util/StringTokenizer.h"
#include "menu/MenuSettings.h"
#include "menu/MenuTexts.h"

using classlib::ActionEvent;
using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace snmp_configuration_menu {

const String kDot(".");
constexpr int kAddressTokens = 7;  // four numbers and three dots
constexpr int kLargestAddressNumber = 255;

// Plain ASCII ranges, so the result does not depend on the locale; space, '-', '_' and accented
// letters are refused.
bool isLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

String quoted(const String& name) { return MenuTexts::quote + name + MenuTexts::quote; }

// Appends only the closing text; whatever opens the bracket has to be in the label prefix already.
String bracketed(const String& value) { return value + MenuTexts::labelEnd; }

}  // namespace snmp_configuration_menu

// One value for the whole class, not per menu object; the constructor overwrites it with the mask
// of destination 0.
uint32_t SnmpConfigurationMenu::trapMask = 0;

// --- SnmpState -----------------------------------------------------------

SnmpConfigurationMenu::SnmpState::SnmpState(SnmpConfigurationMenu* menu)
    : TextMenuItem(String(), MenuTexts::snmpStateCommand),
      menu_(menu),
      labelPrefix_(MenuTexts::snmpStateLabel) {
  // Reads the record through the menu while the menu's own members are still being constructed, so
  // the record has to be constructed before the items. The same holds for the name and address
  // items below.
  updateLabel();
}

SnmpConfigurationMenu::SnmpState::~SnmpState() = default;

// Toggles without asking for input. Toggling twice restores the state but leaves the modified flag
// set, so apply still writes the record.
void SnmpConfigurationMenu::SnmpState::actionPerformed(ActionEvent*) {
  SnmpNvRecord& record = menu_->record();
  record.setEnabled(!record.isEnabled());
  menu_->setModified(true);
  updateLabel();
  menu_->select();
}

void SnmpConfigurationMenu::SnmpState::updateLabel() {
  const bool enabled = menu_->record().isEnabled();
  setLabel(labelPrefix_ +
           snmp_configuration_menu::bracketed(enabled ? MenuTexts::enabled : MenuTexts::disabled));
}

// --- CommunityName -------------------------------------------------------

SnmpConfigurationMenu::CommunityName::CommunityName(SnmpConfigurationMenu* menu, const Texts& texts,
                                                    Getter get, Setter set)
    : TextMenuItem(String(), texts.command),
      menu_(menu),
      labelPrefix_(texts.labelPrefix),
      prompt_(texts.prompt),
      invalid_(texts.invalid),
      get_(get),
      set_(set) {
  // Fills value_ first, because updateLabel() shows the cached value and does not look at the
  // record.
  getValue();
  updateLabel();
}

SnmpConfigurationMenu::CommunityName::~CommunityName() = default;

// Input that fails the check is reported and leaves the record, label and modified flag as they
// were, as does input equal to the current value. All three paths end in select().
void SnmpConfigurationMenu::CommunityName::actionPerformed(ActionEvent*) {
  const String name = menu_->readInput(prompt_);
  if (!isValidCommunityName(name)) {
    menu_->refuseInput(invalid_);
  } else if (!name.equalsIgnoreCase(getValue())) {
    setValue(name);
    updateLabel();
  }
  menu_->select();
}

String SnmpConfigurationMenu::CommunityName::getValue() {
  // get_ and set_ are pointers to SnmpNvRecord members, which lets one class serve all three
  // names.
  value_ = (menu_->record().*get_)();
  return value_;
}

// Cache and record are changed together, so the caller can go straight to updateLabel() without
// another getValue().
void SnmpConfigurationMenu::CommunityName::setValue(const String& name) {
  value_ = name;
  (menu_->record().*set_)(name);
  menu_->setModified(true);
}

void SnmpConfigurationMenu::CommunityName::updateLabel() {
  setLabel(labelPrefix_ + snmp_configuration_menu::quoted(value_));
}

// The three subclasses differ only in the texts and the record accessors they hand to
// CommunityName.
SnmpConfigurationMenu::ReadCommunityName::ReadCommunityName(SnmpConfigurationMenu* menu)
    : CommunityName(menu,
                    {MenuTexts::readCommunityCommand, MenuTexts::readCommunityLabel,
                     MenuTexts::readCommunityPrompt, MenuTexts::invalidReadCommunity},
                    &SnmpNvRecord::getReadCommunityName, &SnmpNvRecord::setReadCommunityName) {}

SnmpConfigurationMenu::ReadCommunityName::~ReadCommunityName() = default;

SnmpConfigurationMenu::WriteCommunityName::WriteCommunityName(SnmpConfigurationMenu* menu)
    : CommunityName(menu,
                    {MenuTexts::writeCommunityCommand, MenuTexts::writeCommunityLabel,
                     MenuTexts::writeCommunityPrompt, MenuTexts::invalidWriteCommunity},
                    &SnmpNvRecord::getWriteCommunityName, &SnmpNvRecord::setWriteCommunityName) {}

SnmpConfigurationMenu::WriteCommunityName::~WriteCommunityName() = default;

SnmpConfigurationMenu::TrapCommunityName::TrapCommunityName(SnmpConfigurationMenu* menu)
    : CommunityName(menu,
                    {MenuTexts::trapCommunityCommand, MenuTexts::trapCommunityLabel,
                     MenuTexts::trapCommunityPrompt, MenuTexts::invalidTrapCommunity},
                    &SnmpNvRecord::getTrapCommunityName, &SnmpNvRecord::setTrapCommunityName) {}

SnmpConfigurationMenu::TrapCommunityName::~TrapCommunityName() = default;

// --- TrapAddress ---------------------------------------------------------

SnmpConfigurationMenu::TrapAddress::TrapAddress(SnmpConfigurationMenu* menu, int index)
    : TextMenuItem(String(), MenuTexts::trapAddressCommands[index]),
      menu_(menu),
      labelPrefix_(MenuTexts::trapAddressLabels[index]),
      index_(index) {
  // The same index, 0 to 3 in this menu, selects the command, the label and the record's address
  // slot.
  getValue();
  updateLabel();
}

SnmpConfigurationMenu::TrapAddress::~TrapAddress() = default;

void SnmpConfigurationMenu::TrapAddress::actionPerformed(ActionEvent*) {
  const String address = menu_->readInput(MenuTexts::ipAddressPrompt);
  if (!isValidIpAddress(address)) {
    menu_->refuseInput(MenuTexts::invalidIpAddress);
  } else if (!address.equalsIgnoreCase(getValue())) {
    setValue(address);
    updateLabel();
  }
  menu_->select();
}

String SnmpConfigurationMenu::TrapAddress::getValue() {
  value_ = menu_->record().getTrapAddress(index_);
  return value_;
}

void SnmpConfigurationMenu::TrapAddress::setValue(const String& address) {
  value_ = address;
  menu_->record().setTrapAddress(index_, address);
  menu_->setModified(true);
}

void SnmpConfigurationMenu::TrapAddress::updateLabel() {
  setLabel(labelPrefix_ + snmp_configuration_menu::bracketed(value_));
}

// --- ExitMenuItem --------------------------------------------------------

SnmpConfigurationMenu::ExitMenuItem::ExitMenuItem(SnmpConfigurationMenu* menu, int mode)
    : TextMenuItem(mode == kApply ? MenuTexts::exitApplyLabel : MenuTexts::exitDiscardLabel,
                   mode == kApply ? MenuTexts::exitApplyCommand : MenuTexts::exitDiscardCommand),
      menu_(menu),
      mode_(mode) {}

SnmpConfigurationMenu::ExitMenuItem::~ExitMenuItem() = default;

void SnmpConfigurationMenu::ExitMenuItem::actionPerformed(ActionEvent*) {
  // Any mode other than kApply discards. Both branches are finished before the parent menu is
  // entered.
  if (mode_ == kApply) {
    menu_->applyChanges();
  } else {
    menu_->discardChanges();
  }
  menu_->returnToParentMenu();
}

// --- SnmpConfigurationMenu -----------------------------------------------

SnmpConfigurationMenu::SnmpConfigurationMenu(TextMenu* parent, const String& title,
                                             const classlib::CorvaneUid& unitUid)
    : TextMenu(parent, title, MenuTexts::snmpSubtitle),
      applyItem_(this, ExitMenuItem::kApply),
      discardItem_(this, ExitMenuItem::kDiscard),
      stateItem_(this),
      readCommunityItem_(this),
      writeCommunityItem_(this),
      trapCommunityItem_(this),
      addressItems_{{this, 0}, {this, 1}, {this, 2}, {this, 3}} {
  pipeHandler_.setUid(unitUid);
  add(&stateItem_);
  add(&readCommunityItem_);
  add(&writeCommunityItem_);
  add(&trapCommunityItem_);
  for (TrapAddress& item : addressItems_) add(&item);
  // Loaded before the trap menu is built, so the mask already holds the record's value when that
  // constructor runs.
  trapMask = record_.getTrapMask(0);
  trapMenu_ = std::make_unique<SnmpTrapConfigurationMenu>(this, title);
  // The adapter gets a raw pointer; trapMenu_ keeps ownership, so the submenu has to exist before
  // its adapter is made.
  trapItem_ = std::make_unique<SubMenuAdapter>(
      MenuTexts::trapConfigurationLabel, MenuTexts::trapConfigurationCommand, trapMenu_.get());
  add(trapItem_.get());
  add(&applyItem_);
  add(&discardItem_);
  debugMenu_ = std::make_unique<SnmpDebugMenu>(this, title, unitUid);
  debugItem_ = std::make_unique<SubMenuAdapter>(String(), MenuSettings().snmpDebugWord(*this),
                                                debugMenu_.get());
  debugItem_->setVisible(false);
  add(debugItem_.get());
  modified_ = false;
}

SnmpConfigurationMenu::~SnmpConfigurationMenu() = default;

// The state item reads the record directly, whereas names and addresses must refresh their cache
// first or they would show the old values.
void SnmpConfigurationMenu::updateLabels() {
  stateItem_.updateLabel();
  for (CommunityName* item : {static_cast<CommunityName*>(&readCommunityItem_),
                              static_cast<CommunityName*>(&writeCommunityItem_),
                              static_cast<CommunityName*>(&trapCommunityItem_)}) {
    item->getValue();
    item->updateLabel();
  }
  for (TrapAddress& item : addressItems_) {
    item.getValue();
    item.updateLabel();
  }
}

String SnmpConfigurationMenu::readInput(const String& prompt) {
  printNewLine();
  printNewLine();
  print(prompt);
  return readLine();
}

// Checks length and characters only: an empty name passes, since the loop then has nothing to
// refuse.
bool SnmpConfigurationMenu::isValidCommunityName(const String& name) {
  if (name.length() > kMaxNameLength) return false;
  for (int i = 0; i < name.length(); ++i)
    if (!snmp_configuration_menu::isLetterOrDigit(name.charAt(i))) return false;
  return true;
}

bool SnmpConfigurationMenu::isValidIpAddress(const String& address) {
  classlib::StringTokenizer tokens(address, ".", true);
  // The count alone is not enough: "1...2.3" also has seven tokens, but its third is a dot, which
  // parseInt refuses.
  if (tokens.countTokens() != snmp_configuration_menu::kAddressTokens) return false;
  try {
    for (int i = 0; i < snmp_configuration_menu::kAddressTokens; ++i) {
      const String token = tokens.nextToken();
      // Odd positions must be dots and even ones numbers, as in 10 . 0 . 0 . 1 at positions 0 to
      // 6.
      if (i % 2 == 1) {
        if (!token.equals(&snmp_configuration_menu::kDot)) return false;
        continue;
      }
      const int number = classlib::Integer::parseInt(token, 10);
      // Needed besides the parse, because "256" and "-1" are numbers too.
      if (number < 0 || number > snmp_configuration_menu::kLargestAddressNumber) return false;
    }
  } catch (classlib::Exception* e) {
    // Exceptions arrive as pointers, and the handler that ends one has to delete it.
    delete e;  // not a number
    return false;
  }
  return true;
}

void SnmpConfigurationMenu::applyChanges() {
  // A changed mask does not have to come through setModified(), so it is detected here.
  // Destination 0 stands for all in the comparison, but the new mask is stored for all
  // kDestinations, which makes them equal.
  if (trapMask != record_.getTrapMask(0)) {
    modified_ = true;
    for (int d = 0; d < SnmpNvRecord::kDestinations; ++d) record_.setTrapMask(d, trapMask);
  }
  // With nothing changed, neither the write nor the control message takes place.
  if (!modified_) return;
  // Only the busy lines show a failed write; matrixapp is told all the same.
  static_cast<void>(record_.write(SnmpNvRecord::kCurrent));
  modified_ = false;
  // Sent after the write attempt, so the message does not run ahead of the stored settings.
  pipeHandler_.sendControl(PipeHandler::kUpdateSnmpSettings);
}

void SnmpConfigurationMenu::discardChanges() {
  record_.read();
  modified_ = false;
  // Has to follow the read: the items still cache the discarded names and addresses until it runs.
  updateLabels();
}

void SnmpConfigurationMenu::refuseInput(const String& message) {
  printNewLine();
  printError(message);
  pressAnyKey();
}
