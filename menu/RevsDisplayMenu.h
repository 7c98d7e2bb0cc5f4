// The hidden "Serial Menu Revision" screen: a blank line and the line
// "Serial Menu Version :: 2.16", indented by 10; its hidden command "x"
// leads back to the parent menu.
#pragma once

#include "menu/TextMenu.h"
#include "menu/TextMenuSeparator.h"

class RevsDisplayMenu : public TextMenu {
 public:
  static constexpr int kMajorRevision = 2;
  static constexpr int kMinorRevision = 16;

  // Shows the parent menu again.
  class ContinueItem : public TextMenuItem {
   public:
    explicit ContinueItem(RevsDisplayMenu* owner);
    ~ContinueItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    RevsDisplayMenu* owner_;  // not owned
  };

  RevsDisplayMenu(TextMenu* parent, const classlib::String& title);
  ~RevsDisplayMenu() override;

 private:
  static constexpr int kIndent = 10;

  TextMenuSeparator separator_;
  TextMenuItem information_;
  ContinueItem continue_;
};
