// A line of fill characters across the item width: bordered, the boxes
// around a menu's title ("+", 47 times "-", "+"); not bordered, a line in a
// menu's list (49 fill characters, blanks after setFillCharacter(' ') for
// an empty line). It has no label and no command, and renders anew on every
// validate().
#pragma once

#include "menu/TextMenuItem.h"

class TextMenuSeparator : public TextMenuItem {
 public:
  TextMenuSeparator() : TextMenuSeparator(false) {}
  explicit TextMenuSeparator(bool bordered);
  ~TextMenuSeparator() override;

  void validate() override;
};
