/*
 * Builds a fixed text screen from a blank separator, the version line and a hidden item whose
 * action returns to the parent menu.
 */
#include "menu/RevsDisplayMenu.h"

#include "menu/MenuTexts.h"

using classlib::String;

RevsDisplayMenu::ContinueItem::ContinueItem(RevsDisplayMenu* owner)
    : TextMenuItem(String(), MenuTexts::revisionContinueCommand), owner_(owner) {}

RevsDisplayMenu::ContinueItem::~ContinueItem() = default;

void RevsDisplayMenu::ContinueItem::actionPerformed(classlib::ActionEvent*) {
  owner_->returnToParentMenu();
}

RevsDisplayMenu::RevsDisplayMenu(TextMenu* parent, const String& title)
    : TextMenu(parent, title, MenuTexts::revisionSubtitle), continue_(this) {
  separator_.setFillCharacter(' ');
  setIndent(kIndent);
  add(&separator_);
  // Appending 2, '.' and 16 in turn ends the line with "2.16".
  information_.setLabel(MenuTexts::revisionInformation + kMajorRevision + '.' + kMinorRevision);
  add(&information_);
  // Hidden items are not listed but can still be chosen.
  continue_.setVisible(false);
  add(&continue_);
}

RevsDisplayMenu::~RevsDisplayMenu() = default;
