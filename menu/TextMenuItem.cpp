/*
 * Keeps a label together with its padded rendering, which is built lazily. Setters clear valid_
 * and pass the invalidation on to the container; the next toString() or validate() then formats
 * the label line by line. Rendering ends in setRendered(), which is where valid_ turns true again,
 * so an overriding validate() has to finish there too.
 */
#include "menu/TextMenuItem.h"

#include "lib/util/StringTokenizer.h"

using classlib::String;

TextMenuItem::TextMenuItem() = default;

TextMenuItem::TextMenuItem(const String& label, const String& command)
    : label_(label), actionCommand_(command) {}

TextMenuItem::TextMenuItem(const String& label, int alignment)
    : label_(label), alignment_(alignment) {}

TextMenuItem::~TextMenuItem() = default;

String TextMenuItem::toString() const {
  // Rendering is a cache of the label: a const view may fill it.
  auto* self = const_cast<TextMenuItem*>(this);
  if (!valid_) self->validate();
  return rendered_;
}

void TextMenuItem::invalidate() {
  valid_ = false;
  if (container_) container_->invalidate();
}

void TextMenuItem::actionPerformed(classlib::ActionEvent*) {}

void TextMenuItem::validate() {
  if (valid_) return;
  String rendered;
  classlib::StringTokenizer lines(label_, "\n");
  while (lines.hasMoreTokens()) {
    if (!rendered.isEmpty()) rendered.append('\n');
    rendered.append(formatLabel(lines.nextToken()));
  }
  setRendered(rendered);
}

void TextMenuItem::setLabel(const String& label) {
  label_ = label;
  invalidate();
}

void TextMenuItem::setVisible(bool visible) {
  visible_ = visible;
  invalidate();
}

void TextMenuItem::setBordered(bool bordered) {
  bordered_ = bordered;
  invalidate();
}

void TextMenuItem::setFillCharacter(char fill) {
  fillCharacter_ = fill;
  invalidate();
  // Has to follow invalidate(): validate() returns early while valid_ is still true.
  validate();
}

String TextMenuItem::formatLabel(const String& line) const {
  // Negative for a line longer than the width; both padding loops then run zero times.
  int free = width_ - line.length();
  String text;
  if (bordered_) {
    text.append(startCharacter_);
    free -= 2;
  }
  // An odd blank goes to the right: "ab" leaves 47, so 23 before and 24 after.
  const int before = alignment_ == kCentred ? free / 2 : alignment_ == kRight ? free : 0;
  for (int i = 0; i < before; ++i) text.append(' ');
  text.append(line);
  for (int i = before; i < free; ++i) text.append(' ');
  if (bordered_) text.append(endCharacter_);
  return text;
}

void TextMenuItem::setRendered(const String& rendered) {
  rendered_ = rendered;
  valid_ = true;
}
