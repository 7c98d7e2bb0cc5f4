/*
 * Lets the user edit a set of trap bits and then keep or drop the result. The items store no trap
 * state: they read and change the menu's mask_ through getMask() and setMask(), so a label is
 * right only after updateLabel() has run on the new mask. Toggles and the all-traps items then
 * call select() on the menu again, while the exit items return to the parent. The static
 * SnmpConfigurationMenu::trapMask links the visits: it is read at construction and on discard, and
 * written only on apply.
 */
#include "menu/snmp/SnmpTrapConfigurationMenu.h"

#include "menu/MenuTexts.h"
#include "menu/snmp/SnmpConfigurationMenu.h"

using classlib::ActionEvent;
using classlib::String;

// bit() indexes this array at run time, which before C++17 requires a definition outside the
// class.
constexpr uint32_t SnmpTrapConfigurationMenu::kTrapBits[kTraps];

// --- TrapState -------------------------------------------------------------

SnmpTrapConfigurationMenu::TrapState::TrapState(SnmpTrapConfigurationMenu* menu, int trapNumber)
    : TextMenuItem(String(), String(trapNumber)),
      menu_(menu),
      labelPrefix_(trapNumber >= 1 && trapNumber <= kTraps ? MenuTexts::trapLabels[trapNumber - 1]
                                                           : String()),
      trapNumber_(trapNumber) {
  // Reads the menu's mask while the menu is still being constructed. This works because the class
  // declares mask_ before trapItems_; members are initialized in that order, whatever the
  // initializer list says.
  updateLabel();
}

SnmpTrapConfigurationMenu::TrapState::~TrapState() = default;

void SnmpTrapConfigurationMenu::TrapState::actionPerformed(ActionEvent*) {
  setState(!isEnabled());
  updateLabel();
  menu_->select();
}

bool SnmpTrapConfigurationMenu::TrapState::isEnabled() const {
  return (menu_->getMask() & bit()) != 0;
}

void SnmpTrapConfigurationMenu::TrapState::setState(bool enabled) {
  const uint32_t mask = menu_->getMask();
  // Trap 8 has bit 0x002, so switching it off turns 0x3FF into 0x3FD. A trap without a bit leaves
  // the mask unchanged.
  menu_->setMask(enabled ? mask | bit() : mask & ~bit());
}

void SnmpTrapConfigurationMenu::TrapState::updateLabel() {
  // Built from the stored prefix each time, so the old state text never accumulates.
  setLabel(labelPrefix_ + (isEnabled() ? MenuTexts::enabled : MenuTexts::disabled) +
           MenuTexts::labelEnd);
}

uint32_t SnmpTrapConfigurationMenu::TrapState::bit() const {
  // The range check guards the table access; 0 makes isEnabled() false and setState() without
  // effect.
  return trapNumber_ >= 1 && trapNumber_ <= kTraps ? kTrapBits[trapNumber_ - 1] : 0;
}

// --- AllTrapState ----------------------------------------------------------

SnmpTrapConfigurationMenu::AllTrapState::AllTrapState(SnmpTrapConfigurationMenu* menu, int mode)
    : TextMenuItem(
          mode == kEnableAll ? MenuTexts::enableAllTrapsLabel : MenuTexts::disableAllTrapsLabel,
          mode == kEnableAll ? MenuTexts::enableAllTrapsCommand
                             : MenuTexts::disableAllTrapsCommand),
      menu_(menu),
      mode_(mode) {}

SnmpTrapConfigurationMenu::AllTrapState::~AllTrapState() = default;

void SnmpTrapConfigurationMenu::AllTrapState::actionPerformed(ActionEvent*) {
  // Replaces the whole mask, so unlike a toggle it also affects bits without an item: a pending
  // 0x200 is lost in both modes.
  menu_->setMask(mode_ == kEnableAll ? kAllTraps : 0);
  menu_->updateLabels();
  menu_->select();
}

// --- ExitMenuItem ----------------------------------------------------------

SnmpTrapConfigurationMenu::ExitMenuItem::ExitMenuItem(SnmpTrapConfigurationMenu* menu, int mode)
    : TextMenuItem(mode == kApply ? MenuTexts::exitApplyLabel : MenuTexts::exitDiscardLabel,
                   mode == kApply ? MenuTexts::exitApplyCommand : MenuTexts::exitDiscardCommand),
      menu_(menu),
      mode_(mode) {}

SnmpTrapConfigurationMenu::ExitMenuItem::~ExitMenuItem() = default;

void SnmpTrapConfigurationMenu::ExitMenuItem::actionPerformed(ActionEvent*) {
  if (mode_ == kApply) {
    SnmpConfigurationMenu::trapMask = menu_->getMask();
  } else {
    menu_->setMask(SnmpConfigurationMenu::trapMask);
    // The menu object can be shown again after this exit, so its labels must follow the restored
    // mask.
    menu_->updateLabels();
  }
  menu_->returnToParentMenu();
}

// --- SnmpTrapConfigurationMenu ---------------------------------------------

SnmpTrapConfigurationMenu::SnmpTrapConfigurationMenu(TextMenu* parent, const String& title)
    : TextMenu(parent, title, MenuTexts::snmpTrapSubtitle),
      enableAllItem_(this, AllTrapState::kEnableAll),
      disableAllItem_(this, AllTrapState::kDisableAll),
      applyItem_(this, ExitMenuItem::kApply),
      discardItem_(this, ExitMenuItem::kDiscard),
      mask_(SnmpConfigurationMenu::trapMask),
      trapItems_{{this, 1}, {this, 2}, {this, 3}, {this, 4}, {this, 5},
                 {this, 6}, {this, 7}, {this, 8}, {this, 9}} {
  // Items are added by address and point back to this menu, so they are tied to this very object.
  for (TrapState& item : trapItems_) add(&item);
  add(&enableAllItem_);
  add(&disableAllItem_);
  add(&applyItem_);
  add(&discardItem_);
}

SnmpTrapConfigurationMenu::~SnmpTrapConfigurationMenu() = default;

void SnmpTrapConfigurationMenu::updateLabels() {
  for (TrapState& item : trapItems_) item.updateLabel();
}
