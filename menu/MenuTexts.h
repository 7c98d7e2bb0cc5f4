// The constant texts of the menus, built before main() in the order they
// are defined in MenuTexts.cpp and destroyed after it in reverse: the exit
// labels and commands, the shared values and answers, then each menu's own
// texts as a group, in the order the menu tree is built (main menu,
// revision display, ...). A text that several menus show stands once, in
// the shared groups.
#pragma once

#include "lib/String.h"

class MenuTexts {
 public:
  MenuTexts() = delete;

  // Exit labels and their commands.
  static const classlib::String exitLabel;
  static const classlib::String exitCommand;

  // Main menu.
  static const classlib::String mainMenuSubtitle;

  // Revision display.
  static const classlib::String revisionSubtitle;
  static const classlib::String revisionInformation;
  static const classlib::String revisionContinueCommand;
};
