// One line (or several) of a text menu: a label and, for items that can be
// chosen, the command the administrator types. An item renders its label to
// a fixed width (49 columns) with an alignment and, when bordered, a start
// and an end character; the menu puts the indent and the command column in
// front of it.
//
// Subclasses carry out their choice in actionPerformed(); the base does
// nothing there. A hidden item is not listed, but its command still works.
// The enabled flag is only stored and reported.
//
// Lifetime: the menu an item is added to keeps a pointer to it and is
// invalidated through it when the item changes; the item must outlive its
// menu or be removed from it first. The class that creates an item deletes
// it. Single-threaded, like all menus.
#pragma once

#include "lib/lang/String.h"
#include "lib/menu/Action.h"
#include "lib/menu/Component.h"
#include "lib/menu/Container.h"

class TextMenuItem : public classlib::Object, public classlib::Action, public classlib::Component {
 public:
  static constexpr int kLeft = 0;
  static constexpr int kCentred = 1;
  static constexpr int kRight = 2;
  static constexpr int kWidth = 49;

  // Empty label and command.
  TextMenuItem();
  // A left-aligned item chosen by `command`.
  TextMenuItem(const classlib::String& label, const classlib::String& command);
  // An information line (no command) with `alignment` (any value other than
  // kCentred and kRight formats as left).
  TextMenuItem(const classlib::String& label, int alignment);
  TextMenuItem(const TextMenuItem&) = delete;
  TextMenuItem& operator=(const TextMenuItem&) = delete;
  ~TextMenuItem() override;

  // The rendered label (validated first when needed).
  classlib::String toString() const override;

  bool isEnabled() const override { return enabled_; }
  void setEnabled(bool enabled) override { enabled_ = enabled; }
  classlib::String getActionCommand() const override { return actionCommand_; }
  // Marks the rendered label out of date, and so the menu holding the item.
  void invalidate() override;
  bool isValid() const override { return valid_; }
  // Does nothing; items that can be chosen override it.
  void actionPerformed(classlib::ActionEvent* event) override;
  // Renders the label: each of its lines (empty ones dropped) formatted by
  // formatLabel(), joined by line feeds.
  void validate() override;

  void setLabel(const classlib::String& label);
  // Also invalidates: a menu lists only visible items.
  void setVisible(bool visible);
  bool isVisible() const { return visible_; }
  void setBordered(bool bordered);
  int getAlignment() const { return alignment_; }
  // The object whose command the menu registers: the item itself.
  classlib::Action* getAction() { return this; }
  // The menu holding the item, or nullptr; set by the menu.
  void setContainer(classlib::Container* container) { container_ = container; }
  // Replaces the fill character (separators) and renders again at once.
  void setFillCharacter(char fill);

  // One line of label text padded to the width by the alignment and framed
  // when bordered. A line longer than the free space is neither padded nor
  // cut.
  classlib::String formatLabel(const classlib::String& line) const;

 protected:
  // Stores `rendered` as the rendered label and marks the item valid.
  void setRendered(const classlib::String& rendered);

  char startCharacter_ = '|';
  char endCharacter_ = '|';
  char fillCharacter_ = '-';
  bool bordered_ = false;
  int width_ = kWidth;

 private:
  classlib::String label_;
  classlib::String actionCommand_;
  classlib::Container* container_ = nullptr;  // not owned
  classlib::String rendered_;
  bool visible_ = true;
  bool enabled_ = true;
  bool valid_ = false;
  int alignment_ = kLeft;
};
