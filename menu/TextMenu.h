// A screen of the console menu: a boxed title and subtitle, a list of items,
// a prompt; and the console services its dialogues use (reading a line,
// printing, "Press any key to continue", echo off and on).
//
// Rendering: a line feed; the title box (left out for an empty title); the
// subtitle box; every visible item as indent (left-aligned items only),
// command right-aligned in the column of the widest visible command, ". ",
// rendered label; an empty line and the prompt. The text is cached until
// the menu or one of its items is invalidated.
//
// Selection: select() shows the menu, reads a line and runs the item whose
// command matches, compared in lower case. An empty line, one longer than
// the widest command (hidden items included) or an unknown command, and any
// MenuException an action throws, show "Invalid Selection", wait for a key
// and show the same menu again. Every other exception passes out.
//
// Navigation: an action ends by naming the next menu: its own or another
// menu's select(), returnToParentMenu(), or nothing. The outermost select()
// runs a loop that shows each named menu in turn and returns when an action
// names none; a select() inside an action only names the menu. So the call
// depth does not grow with the number of commands.
//
// Terminal: each menu holds the console settings saved once per process
// (ConsoleTerminal); construction fails with IoException
// "TextMenu::saveTermIoSettings" when descriptor 0 is no terminal.
//
// Ownership: items are not owned (their creator deletes them); an item is
// deleted only together with its menu or after its removal, and is not
// changed once its menu is gone. The parent is not owned. Menus run on the
// main thread only.
#pragma once

#include <termios.h>

#include "lib/io/InputStream.h"
#include "lib/io/PrintStream.h"
#include "lib/lang/Exception.h"
#include "lib/menu/Container.h"
#include "lib/menu/HashMap.h"
#include "lib/util/LinkedList.h"
#include "menu/TextMenuItem.h"

class TextMenu : public classlib::Object, public classlib::Container {
 public:
  // The error of an unusable selection; only select() catches it.
  class MenuException : public classlib::IoException {
   public:
    explicit MenuException(const classlib::String& message) : IoException(message) {}
  };

  // An item whose action shows a sub-menu (not owned).
  class SubMenuAdapter : public TextMenuItem {
   public:
    SubMenuAdapter(const classlib::String& label, const classlib::String& command,
                   TextMenu* subMenu);
    ~SubMenuAdapter() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    TextMenu* subMenu_;
  };

  static constexpr int kDefaultIndent = 4;
  // Longest line readLine() returns; longer ones read as empty.
  static constexpr int kMaxLineLength = 79;

  // `parent` may be nullptr (a top menu). Title and subtitle are trimmed.
  // The streams are the standard ones (Sys::in, Sys::out).
  TextMenu(TextMenu* parent, const classlib::String& title, const classlib::String& subtitle);
  TextMenu(const TextMenu&) = delete;
  TextMenu& operator=(const TextMenu&) = delete;
  ~TextMenu() override;

  // The rendered text (validated first when needed).
  classlib::String toString() const override;
  // Renders the text unless it is valid.
  void validate() override;
  // validate() of every item.
  void validateChildren() override;
  void invalidate() override { valid_ = false; }
  bool isValid() const override { return valid_; }

  // One selection step, inside the navigation loop described above.
  void select();
  // Replaces the streams (not owned).
  virtual void setStreams(classlib::InputStream* input, classlib::PrintStream* output);
  virtual classlib::String getPrompt() const;

  // Registers the item's command (RuntimeException "TextMenu::addAction:
  // duplicate action command: <command>" leaves the menu unchanged) and
  // appends the item; NullPointerException "TextMenu::add" for nullptr.
  void add(TextMenuItem* item);
  // As add(), at `position` (message "TextMenu::insert").
  void insert(int position, TextMenuItem* item);
  // Takes the item at `position` out and returns it.
  TextMenuItem* remove(int position);
  // Whether an item has `command` registered (the same matching as
  // selection).
  bool hasCommand(const classlib::String& command) const;

  // Runs the action of the item registered for the event's command;
  // MenuException "TextMenu::fireActionPerformed: no such action" when
  // there is none.
  void fireActionPerformed(classlib::ActionEvent* event);

  // Writes the rendered text (when not empty) and flushes.
  void display();
  // One line of input without its line end, trimmed of non-printing bytes
  // at both ends; a line longer than kMaxLineLength reads as empty. The
  // standard input's end passes its IoException "FileInputStream::read" on;
  // another stream's end throws IoException "TextMenu::readLine".
  classlib::String readLine();
  // Whether the last readLine() gave "" for a line that was too long.
  bool lastLineTooLong() const { return lastLineTooLong_; }
  void print(const classlib::String& text);
  void printLine(const classlib::String& text);
  void printNewLine();
  // A line end, then "ERROR: " + message and a line end.
  void printError(const classlib::String& message);
  // A line end, "Press any key to continue", a line end; one key read
  // without echo.
  void pressAnyKey();
  // printError("Invalid Selection"), then pressAnyKey().
  void showInvalidSelection();

  // Off: no line editing and no echo, each key delivered as typed. On: the
  // saved settings. IoException "TextMenu::setInputEchoEnabled" on failure.
  void setInputEchoEnabled(bool enabled);
  // For secrets. Off: no echo, but lines are still edited by the terminal
  // (Backspace erases) and delivered whole. On: the saved settings.
  // IoException "TextMenu::setLineEchoEnabled" on failure.
  void setLineEchoEnabled(bool enabled);

  void setIndent(int indent);
  TextMenu* getParentMenu() const { return parent_; }
  // The parent's select(); nothing without a parent.
  void returnToParentMenu();

 protected:
  void saveTermIoSettings();
  void addAction(TextMenuItem* item);
  void removeAction(TextMenuItem* item);

 private:
  // Display, read, dispatch; repeated after each unusable selection.
  void selectionStep();
  // The command as registered: lower case unless the menu is case-sensitive.
  classlib::String commandKey(const classlib::String& command) const;
  // The next input byte; IoException "TextMenu::readLine" at the end.
  int readByte();
  // Applies the saved settings, or (saved false) a copy of them with the
  // local modes in `cleared` off; IoException `operation` on failure.
  void applyTerminalSettings(bool saved, tcflag_t cleared, const char* operation);
  TextMenuItem* itemAt(int position) const;
  void addAt(int position, TextMenuItem* item);
  void recomputeWidestCommand();
  int widestVisibleCommand() const;
  classlib::String itemLines() const;

  TextMenu* parent_;  // not owned
  classlib::InputStream* input_;
  classlib::PrintStream* output_;
  classlib::String title_;
  classlib::String subtitle_;
  classlib::String rendered_;
  classlib::LinkedList items_;  // of TextMenuItem*, not owned
  classlib::HashMap commands_;  // command key -> TextMenuItem*
  int indent_ = kDefaultIndent;
  int widestCommand_ = 0;
  int widestVisibleCommand_ = 0;
  bool caseSensitive_ = false;
  bool valid_ = false;
  bool lastLineTooLong_ = false;
  termios savedSettings_{};
};
