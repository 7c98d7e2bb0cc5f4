/*
 * Draws a console menu, reads a line and runs the item registered under that command. Adding and
 * removing items keeps the item list, the command map and the widest command in step, and marks
 * the cached text stale so that the next display draws it again. Moving between menus goes through
 * one record shared by all of them: an action leaves the next menu there, and the loop in the
 * outermost select() picks it up. Terminal modes are worked out from the settings saved at
 * construction, which must succeed before a menu can be used.
 */
#include "menu/TextMenu.h"

#include <algorithm>

#include "lib/lang/Sys.h"
#include "lib/menu/ActionEvent.h"
#include "menu/ConsoleTerminal.h"
#include "menu/TextMenuSeparator.h"

using classlib::ActionEvent;
using classlib::IoException;
using classlib::NullPointerException;
using classlib::RuntimeException;
using classlib::String;

namespace {

const String kPrompt("  Enter selection -> ");
const String kErrorPrefix("ERROR: ");
const String kPressAnyKey("Press any key to continue");
const String kInvalidSelection("Invalid Selection");
const String kCommandSeparator(". ");

constexpr int kLineFeed = '\n';

// The menu an action named to be shown next, while the outermost select()
// runs its loop. Menus run on the main thread only.
struct Navigation {
  bool running = false;
  // Not owned; null after a step ends the loop.
  TextMenu* next = nullptr;
};
Navigation navigation;

// Ends the navigation loop however select() is left.
class NavigationLoop {
 public:
  NavigationLoop() { navigation.running = true; }
  // Runs for exceptions too. If running stayed true, a later select() would merely name its menu
  // and return without showing it.
  ~NavigationLoop() { navigation = Navigation(); }
};

String blanks(int count) {
  String text;
  for (int i = 0; i < count; ++i) text.append(' ');
  return text;
}

// A title or subtitle line: bordered and centred; an empty text still
// gives its framed line of blanks.
String boxLine(const String& text) {
  TextMenuItem line(text, TextMenuItem::kCentred);
  line.setBordered(true);
  return text.isEmpty() ? line.formatLabel(text) : line.toString();
}

}  // namespace

TextMenu::SubMenuAdapter::SubMenuAdapter(const String& label, const String& command,
                                         TextMenu* subMenu)
    : TextMenuItem(label, command), subMenu_(subMenu) {}

TextMenu::SubMenuAdapter::~SubMenuAdapter() = default;

// Runs inside the navigation loop, so this names the sub-menu and returns; the screen appears once
// the action is over.
void TextMenu::SubMenuAdapter::actionPerformed(ActionEvent*) { subMenu_->select(); }

TextMenu::TextMenu(TextMenu* parent, const String& title, const String& subtitle)
    : parent_(parent),
      input_(classlib::Sys::in),
      output_(classlib::Sys::out),
      title_(title.trim()),
      subtitle_(subtitle.trim()) {
  saveTermIoSettings();
}

TextMenu::~TextMenu() = default;

String TextMenu::toString() const {
  // The rendered text is a cache: a const view may fill it.
  auto* self = const_cast<TextMenu*>(this);
  if (!valid_) self->validate();
  return rendered_;
}

void TextMenu::validate() {
  if (valid_) return;
  valid_ = true;
  validateChildren();
  // Has to precede itemLines(), which pads commands to this width.
  widestVisibleCommand_ = widestVisibleCommand();

  const String separator = TextMenuSeparator(true).toString();
  String text("\n");
  if (!title_.isEmpty()) text.append(separator).append('\n').append(boxLine(title_)).append('\n');
  text.append(separator).append('\n').append(boxLine(subtitle_)).append('\n');
  text.append(separator).append('\n');
  text.append(itemLines());
  text.append('\n').append(getPrompt());
  rendered_ = text;
}

void TextMenu::validateChildren() {
  for (int i = 0; i < items_.size(); ++i) itemAt(i)->validate();
}

void TextMenu::select() {
  if (navigation.running) {
    navigation.next = this;
    return;
  }
  NavigationLoop loop;
  for (TextMenu* current = this; current != nullptr; current = navigation.next) {
    // Cleared before the step, so that an action naming nothing ends the loop instead of leaving
    // an old name behind.
    navigation.next = nullptr;
    current->selectionStep();
  }
}

void TextMenu::selectionStep() {
  for (;;) {
    try {
      // Cleared on each retry as well: an action may name a menu and then throw a MenuException,
      // and that name must not outlive the failed attempt.
      navigation.next = nullptr;
      display();
      const String line = readLine();
      // With one-character commands, "12" is refused here without a lookup. A line that readLine()
      // found too long arrives empty and is refused too.
      if (line.isEmpty() || line.length() > widestCommand_)
        throw new MenuException("TextMenu::select: input too long");
      ActionEvent event(line);
      fireActionPerformed(&event);
      return;
    } catch (MenuException* e) {
      // Exceptions are thrown as pointers, so the handler that ends one has to delete it.
      delete e;
      showInvalidSelection();
    }
  }
}

void TextMenu::setStreams(classlib::InputStream* input, classlib::PrintStream* output) {
  input_ = input;
  output_ = output;
}

String TextMenu::getPrompt() const { return kPrompt; }

void TextMenu::add(TextMenuItem* item) {
  if (item == nullptr) throw new NullPointerException("TextMenu::add");
  addAt(items_.size(), item);
}

void TextMenu::insert(int position, TextMenuItem* item) {
  if (item == nullptr) throw new NullPointerException("TextMenu::insert");
  addAt(position, item);
}

TextMenuItem* TextMenu::remove(int position) {
  TextMenuItem* item = itemAt(position);
  // Comes first because it may throw; the list then still holds the item. It looks the item up by
  // its present command, which must match the one it was added with.
  removeAction(item);
  items_.remove(position);
  invalidate();
  recomputeWidestCommand();
  item->setContainer(nullptr);
  return item;
}

void TextMenu::fireActionPerformed(ActionEvent* event) {
  const String key = commandKey(event->getActionCommand());
  // The cast holds because addAction() is the one place that fills the map, and it stores
  // TextMenuItem pointers.
  auto* item = static_cast<TextMenuItem*>(commands_.get(&key));
  if (item == nullptr) throw new MenuException("TextMenu::fireActionPerformed: no such action");
  item->actionPerformed(event);
}

void TextMenu::display() {
  const String text = toString();
  if (text.isEmpty()) return;
  output_->print(text);
  // The prompt ends without a line feed, so it could stay in a buffer while the menu already waits
  // for input.
  output_->flush();
}

String TextMenu::readLine() {
  String line;
  int count = 0;
  int byte;
  lastLineTooLong_ = false;
  do {
    byte = readByte();
    line.append(static_cast<char>(byte));
    // The count includes the line feed: 79 characters and their line end make 80 and pass. The
    // 81st byte discards the line, and if that byte is itself the line feed, nothing more is
    // skipped.
    if (++count > kMaxLineLength + 1) {
      // Too long: the rest of the line is dropped with it.
      line = String();
      lastLineTooLong_ = true;
      while (byte != kLineFeed) byte = readByte();
    }
  } while (byte != kLineFeed);
  // The trim also takes off the line feed appended above.
  return line.trim();
}

void TextMenu::print(const String& text) { output_->print(text); }

void TextMenu::printLine(const String& text) {
  output_->print(text);
  output_->println();
}

void TextMenu::printNewLine() { output_->println(); }

void TextMenu::printError(const String& message) {
  printNewLine();
  printLine(kErrorPrefix + message);
}

void TextMenu::pressAnyKey() {
  // Echo off first: a key pressed as soon as the prompt shows is not echoed.
  setInputEchoEnabled(false);
  printNewLine();
  printLine(kPressAnyKey);
  // Line editing is off at this point, so one key is enough and Enter is not needed.
  input_->read();
  setInputEchoEnabled(true);
}

void TextMenu::showInvalidSelection() {
  printError(kInvalidSelection);
  pressAnyKey();
}

void TextMenu::setInputEchoEnabled(bool enabled) {
  applyTerminalSettings(enabled, ICANON | ECHO, "TextMenu::setInputEchoEnabled");
}

void TextMenu::setLineEchoEnabled(bool enabled) {
  // ECHONL is cleared as well, since it would echo the line feed even with ECHO off. ICANON stays
  // as saved, which keeps line editing.
  applyTerminalSettings(enabled, ECHO | ECHONL, "TextMenu::setLineEchoEnabled");
}

void TextMenu::setIndent(int indent) {
  // The indent is part of the cached text, so changing it must discard that text.
  indent_ = indent;
  invalidate();
}

void TextMenu::returnToParentMenu() {
  // Without a parent no menu is named, so an action that ends here also ends the navigation loop.
  if (parent_) parent_->select();
}

void TextMenu::saveTermIoSettings() {
  if (!ConsoleTerminal::save(savedSettings_)) throw new IoException("TextMenu::saveTermIoSettings");
}

void TextMenu::addAction(TextMenuItem* item) {
  const String command = item->getAction()->getActionCommand();
  // An item without a command is listed but cannot be chosen, and several such items can share a
  // menu.
  if (command.isEmpty()) return;
  const String key = commandKey(command);
  // Compares keys, not commands as written, so "a" and "A" collide while the menu ignores case.
  if (commands_.containsKey(&key))
    throw new RuntimeException(String("TextMenu::addAction: duplicate action command: ") + command);
  commands_.put(&key, item);
}

void TextMenu::removeAction(TextMenuItem* item) {
  const String command = item->getAction()->getActionCommand();
  if (command.isEmpty()) return;
  const String key = commandKey(command);
  if (!commands_.containsKey(&key))
    throw new RuntimeException(String("TextMenu::removeAction: unknown action command") + command);
  commands_.remove(&key);
}

int TextMenu::readByte() {
  const int byte = input_->read();
  if (byte < 0) throw new IoException("TextMenu::readLine");
  return byte;
}

void TextMenu::applyTerminalSettings(bool saved, tcflag_t cleared, const char* operation) {
  // Starts from the saved settings, not the current ones, so the two echo modes replace each other
  // and do not add up.
  termios settings = savedSettings_;
  if (!saved) {
    settings.c_lflag &= ~cleared;
    // Without line editing, a read returns each key as it comes. (With it,
    // these places may hold line-editing characters.)
    if (cleared & ICANON) {
      settings.c_cc[VMIN] = 1;
      settings.c_cc[VTIME] = 0;
    }
  }
  if (!ConsoleTerminal::apply(settings)) throw new IoException(operation);
}

TextMenuItem* TextMenu::itemAt(int position) const {
  return static_cast<TextMenuItem*>(items_.get(position));
}

bool TextMenu::hasCommand(const String& command) const {
  const String key = commandKey(command);
  return commands_.containsKey(&key);
}

String TextMenu::commandKey(const String& command) const {
  // Storing, finding and removing all form their keys here. A change of caseSensitive_ with items
  // present would leave their old keys out of reach.
  return caseSensitive_ ? command : command.toLowerCase();
}

void TextMenu::addAt(int position, TextMenuItem* item) {
  // Comes before the list changes, so a duplicate command throws with the menu as it was.
  addAction(item);
  items_.add(position, item);
  invalidate();
  recomputeWidestCommand();
  item->setContainer(this);
}

void TextMenu::recomputeWidestCommand() {
  // Starts again from zero because a removal can make the widest command shorter. Hidden items
  // count, or their longer commands would be refused as input.
  widestCommand_ = 0;
  for (int i = 0; i < items_.size(); ++i)
    widestCommand_ = std::max(widestCommand_, itemAt(i)->getActionCommand().length());
}

int TextMenu::widestVisibleCommand() const {
  int widest = 0;
  for (int i = 0; i < items_.size(); ++i) {
    const TextMenuItem* item = itemAt(i);
    if (item->isVisible()) widest = std::max(widest, item->getActionCommand().length());
  }
  return widest;
}

String TextMenu::itemLines() const {
  String lines;
  for (int i = 0; i < items_.size(); ++i) {
    TextMenuItem* item = itemAt(i);
    if (!item->isVisible()) continue;
    const int alignment = item->getAlignment();
    // The indent would push centred and right-aligned labels out of place.
    if (alignment != TextMenuItem::kCentred && alignment != TextMenuItem::kRight)
      lines.append(blanks(indent_));
    const String command = item->getActionCommand();
    if (!command.isEmpty()) {
      // With a widest visible command of two characters, "1" gets one blank and lines up as " 1. "
      // under "10. ". The count cannot go negative, as the width was taken from these same visible
      // items.
      lines.append(blanks(widestVisibleCommand_ - command.length()));
      lines.append(command).append(kCommandSeparator);
    }
    lines.append(item->toString()).append('\n');
  }
  return lines;
}
