/*
 * Draws a rule from the base's frame and fill characters instead of a label, and hands it to
 * setRendered() so that the base's caching keeps working.
 */
#include "menu/TextMenuSeparator.h"

using classlib::String;

TextMenuSeparator::TextMenuSeparator(bool bordered) {
  startCharacter_ = '+';
  endCharacter_ = '+';
  fillCharacter_ = '-';
  bordered_ = bordered;
}

TextMenuSeparator::~TextMenuSeparator() = default;

void TextMenuSeparator::validate() {
  String line;
  const int fills = bordered_ ? width_ - 2 : width_;
  if (bordered_) line.append(startCharacter_);
  for (int i = 0; i < fills; ++i) line.append(fillCharacter_);
  if (bordered_) line.append(endCharacter_);
  setRendered(line);
}
