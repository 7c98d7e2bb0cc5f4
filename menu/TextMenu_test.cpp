// The text-menu framework: rendering against the worked example and the
// layout rules (command column, hidden items, long and multi-line labels,
// separators, boxes), selection (case, hidden commands, unusable input and
// its error, exceptions), reading lines of every length, navigation without
// growing the call stack, item registration, and the echo switches on a
// real pseudo-terminal.
#include "menu/TextMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/io/PrintStream.h"
#include "lib/menu/ActionEvent.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/TextMenuSeparator.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"

namespace text_menu_test {
namespace {

using classlib::ActionEvent;
using classlib::IoException;
using classlib::String;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::ScriptedConsole;

// 47 dashes and two corners make up the item width of 49.
const std::string kBorder = "+" + std::string(47, '-') + "+";
const std::string kPrompt = "  Enter selection -> ";

// Expected rendering of one left-aligned line without border. The comparison keeps the unsigned
// subtraction from wrapping around for labels longer than 49 characters.
std::string padded(const std::string& label) {
  return label + std::string(label.size() < 49 ? 49 - label.size() : 0, ' ');
}

std::string textOf(const TextMenu& menu) { return bytesOf(menu.toString()); }

// The item lines of a rendered menu: between the last border and the
// prompt's empty line.
std::string listOf(const TextMenu& menu) {
  const std::string text = textOf(menu);
  // rfind() takes the border nearest the end, so a bordered separator inside the list would cut
  // off the items before it. The extra 1 steps over the border's line feed, and the 1 in the
  // length below drops the line feed of the empty line. With no items listed the length comes to
  // 0.
  const size_t start = text.rfind(kBorder + "\n") + kBorder.size() + 1;
  return text.substr(start, text.size() - kPrompt.size() - 1 - start);
}

// An item that logs the command typed and then does what the test says
// (by default: names no next menu, which ends the navigation).
class ScriptedItem : public TextMenuItem {
 public:
  ScriptedItem(
      const char* label, const char* command, std::vector<std::string>* log,
      std::function<void()> then = [] {})
      : TextMenuItem(label, command), log_(log), then_(std::move(then)) {}

  void actionPerformed(ActionEvent* event) override {
    // Logged before then_() runs, so a selection whose action throws is still counted.
    log_->push_back(bytesOf(event->getActionCommand()));
    then_();
  }

 private:
  // Not owned; the log has to outlive the item.
  std::vector<std::string>* log_;
  std::function<void()> then_;
};

// The framework builds a new fixture for each test, so the log starts empty. As a fixture member
// it also outlives the items a test body creates.
class TextMenuTest : public ::testing::Test {
 protected:
  ConsoleOnPty terminal_;
  std::vector<std::string> log_;
};

TEST_F(TextMenuTest, RendersTheWorkedExample) {
  TextMenu menu(nullptr, "Matrix Console", "Main Menu");
  TextMenuItem network("Network Configuration", "1");
  TextMenuItem exit("Exit", "0");
  menu.add(&network);
  menu.add(&exit);

  // The titles are centred in the 47 columns inside the border: "Matrix Console" has 14 characters
  // and leaves 33, split into 16 and 17. The item labels are padded to 49 without a border, so
  // "Exit" gets 45 blanks.
  EXPECT_EQ(textOf(menu),
            "\n"
            "+-----------------------------------------------+\n"
            "|                Matrix Console                 |\n"
            "+-----------------------------------------------+\n"
            "|                   Main Menu                   |\n"
            "+-----------------------------------------------+\n"
            "    1. Network Configuration" +
                std::string(28, ' ') +
                "\n"
                "    0. Exit" +
                std::string(45, ' ') +
                "\n"
                "\n"
                "  Enter selection -> ");
}

TEST_F(TextMenuTest, CommandColumnIsAsWideAsTheWidestVisibleCommand) {
  TextMenu menu(nullptr, "T", "S");
  std::vector<std::unique_ptr<TextMenuItem>> items;
  for (const char* command : {"1", "9", "10", "11", "0", "x"})
    items.push_back(std::make_unique<TextMenuItem>("L", command));
  auto hidden = std::make_unique<TextMenuItem>("", "qorlvink");
  hidden->setVisible(false);
  // Put between "9" and "10", so the hidden item must leave neither a gap in the list nor a wider
  // command column, though its command is the longest.
  items.insert(items.begin() + 2, std::move(hidden));
  for (auto& item : items) menu.add(item.get());

  // The widest listed command has two characters, so one-character commands get one more blank
  // after the indent of 4 and the full stops line up.
  EXPECT_EQ(listOf(menu), "     1. " + padded("L") + "\n     9. " + padded("L") + "\n    10. " +
                              padded("L") + "\n    11. " + padded("L") + "\n     0. " +
                              padded("L") + "\n     x. " + padded("L") + "\n");
}

TEST_F(TextMenuTest, LabelsSeparatorsAndAlignments) {
  TextMenu menu(nullptr, "T", "S");
  const std::string longLabel(60, 'w');
  TextMenuItem longItem(longLabel.c_str(), "1");
  TextMenuItem multiLine("first\n\nsecond", "2");
  TextMenuSeparator line;
  TextMenuSeparator blankLine;
  blankLine.setFillCharacter(' ');
  TextMenuItem information("info", TextMenuItem::kLeft);
  TextMenuItem centred("Centre", TextMenuItem::kCentred);
  TextMenuItem right("Right", TextMenuItem::kRight);
  // The vector names the common base type, which a plain braced list could not deduce from item
  // and separator pointers.
  for (TextMenuItem* item : std::vector<TextMenuItem*>{&longItem, &multiLine, &line, &blankLine,
                                                       &information, &centred, &right})
    menu.add(item);

  // The indent and the command go before the first line of a label; "second" starts at the left
  // edge. Centred and right-aligned lines get no indent either: "Centre" leaves 43 of 49 columns,
  // 21 before and 22 after, and "Right" has 44 before it. The label of 60 characters is not cut.
  EXPECT_EQ(listOf(menu), "    1. " + longLabel + "\n" +                                      //
                              "    2. " + padded("first") + "\n" + padded("second") + "\n" +  //
                              "    " + std::string(49, '-') + "\n" +                          //
                              "    " + std::string(49, ' ') + "\n" +                          //
                              "    " + padded("info") + "\n" +                                //
                              std::string(21, ' ') + "Centre" + std::string(22, ' ') + "\n" +
                              std::string(44, ' ') + "Right\n");
}

TEST_F(TextMenuTest, EmptyTitleLeavesItsBoxOutAndAnEmptySubtitleKeepsItsBox) {
  TextMenu untitled(nullptr, "", "");
  EXPECT_EQ(textOf(untitled),
            "\n" + kBorder + "\n|" + std::string(47, ' ') + "|\n" + kBorder + "\n\n" + kPrompt);

  // Blanks, tabs and line feeds around the titles are dropped before centring: "Title" leaves 42
  // columns, 21 on each side, and "Sub" leaves 44, 22 on each side.
  TextMenu trimmed(nullptr, " \tTitle\n", "  Sub ");
  EXPECT_EQ(textOf(trimmed), "\n" + kBorder + "\n|" + std::string(21, ' ') + "Title" +
                                 std::string(21, ' ') + "|\n" + kBorder + "\n|" +
                                 std::string(22, ' ') + "Sub" + std::string(22, ' ') + "|\n" +
                                 kBorder + "\n\n" + kPrompt);
}

TEST_F(TextMenuTest, ChangesOfTheMenuOrItsItemsRenderAgain) {
  TextMenu menu(nullptr, "T", "S");
  TextMenuItem item("before", "1");
  menu.add(&item);
  // Rendering here leaves the menu valid, so the isValid() check below shows that the item's
  // change reached it.
  EXPECT_EQ(listOf(menu), "    1. " + padded("before") + "\n");

  item.setLabel("after");
  EXPECT_FALSE(menu.isValid());
  EXPECT_EQ(listOf(menu), "    1. " + padded("after") + "\n");

  menu.setIndent(2);
  item.setBordered(true);
  // The frame counts towards the 49 columns: 47 remain inside, and "after" leaves 42 blanks.
  EXPECT_EQ(listOf(menu), "  1. |after" + std::string(42, ' ') + "|\n");

  item.setVisible(false);
  EXPECT_EQ(listOf(menu), "");
}

TEST_F(TextMenuTest, CommandsMatchWithoutRegardToCaseAndHiddenOnesWork) {
  TextMenu menu(nullptr, "T", "S");
  ScriptedItem listed("Listed", "x", &log_);
  ScriptedItem hidden("", "Word", &log_);
  hidden.setVisible(false);
  menu.add(&listed);
  menu.add(&hidden);

  for (const char* keys : {"X\n", "x\n", "WORD\n", "word\n"}) {
    ScriptedConsole console(keys);
    console.attach(menu);
    menu.select();
    // One screen and nothing more: the command was accepted at the first try, and the item named
    // no next menu.
    EXPECT_EQ(console.output(), textOf(menu)) << keys;
  }
  // The event carries the command as typed, not as the item registered it.
  EXPECT_EQ(log_, (std::vector<std::string>{"X", "x", "WORD", "word"}));
}

TEST_F(TextMenuTest, UnusableSelectionsShowTheErrorWaitForAKeyAndShowTheMenuAgain) {
  TextMenu menu(nullptr, "T", "S");
  ScriptedItem item("Item", "abc", &log_);
  menu.add(&item);
  const std::string overlong(80, 'a');
  // The widest command is "abc", so "abcd" fails by its length, while "abd" fits and fails as
  // unknown. The line of 80 characters is one over the limit for reading.
  const struct {
    const char* name;
    std::string line;
  } cases[] = {{"empty line", ""},
               {"longer than the widest command", "abcd"},
               {"no such command", "abd"},
               {"80 characters read as empty", overlong}};
  for (const auto& unusable : cases) {
    // After the unusable line, "k" answers the wait for a key and "abc" is a valid choice that
    // lets select() return.
    ScriptedConsole console(unusable.line + "\nkabc\n");
    console.attach(menu);
    menu.select();
    const std::string screen = textOf(menu);
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): the expected output
    EXPECT_EQ(console.output(), screen + kInvalidSelection + screen) << unusable.name;
    // Had the wait taken more or less than one key, the following "abc" would not have matched.
    EXPECT_EQ(console.keysLeft(), 0) << unusable.name;
  }
  // One valid choice for each of the four cases; the unusable lines never reached the item.
  EXPECT_EQ(log_, std::vector<std::string>(4, "abc"));
}

TEST_F(TextMenuTest, ReadsLinesUpToSeventyNineCharactersTrimmed) {
  TextMenu menu(nullptr, "T", "S");
  const std::string longest(79, 'b');
  // "next" between the overlong lines shows that the rest of such a line is thrown away and not
  // read as the following line.
  ScriptedConsole console(longest + "\n" + std::string(80, 'c') + "\nnext\n" +
                          std::string(200, 'd') + "\n  \tpadded \r\n\n");
  console.attach(menu);
  const struct {
    std::string line;
    bool tooLong;
  } lines[] = {{longest, false}, {"", true},        {"next", false},
               {"", true},       {"padded", false}, {"", false}};
  for (const auto& line : lines) {
    EXPECT_EQ(bytesOf(menu.readLine()), line.line);
    // The flag tells an overlong line from one that really was empty, as both read as "". It also
    // has to be reset by the next line of usable length.
    EXPECT_EQ(menu.lastLineTooLong(), line.tooLong) << line.line;
  }
  // All input is used up by now; the end of the stream is an exception, not an empty line.
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.readLine(); }, "TextMenu::readLine"));
}

TEST_F(TextMenuTest, MenuExceptionOfAnActionIsAnInvalidSelection) {
  TextMenu menu(nullptr, "T", "S");
  bool refused = false;
  ScriptedItem item("Item", "1", &log_, [&] {
    // std::exchange() returns the old value, so the first call throws and later ones pass.
    if (!std::exchange(refused, true)) throw new TextMenu::MenuException("refused");
  });
  menu.add(&item);
  // "1" is refused, "k" answers the wait for a key, and the second "1" ends the navigation.
  ScriptedConsole console("1\nk1\n");
  console.attach(menu);
  menu.select();
  EXPECT_EQ(console.output(), textOf(menu) + kInvalidSelection + textOf(menu));
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(TextMenuTest, OtherExceptionsLeaveTheNavigationUnchanged) {
  TextMenu menu(nullptr, "T", "S");
  TextMenu other(nullptr, "O", "S");
  ScriptedItem failing("Fails", "1", &log_, [&] {
    other.select();  // named, but never shown: the exception ends the loop
    throw new IoException("failing");
  });
  ScriptedItem ending("Ends", "2", &log_);
  menu.add(&failing);
  menu.add(&ending);

  ScriptedConsole console("1\n2\n");
  console.attach(menu);
  // Has no keys and records output, so showing the other menu even once would be noticed.
  ScriptedConsole otherConsole("");
  otherConsole.attach(other);
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.select(); }, "failing"));
  // A new navigation starts afresh.
  menu.select();
  // One screen for each of the two select() calls and no error text: unlike a MenuException, this
  // one goes straight to the caller.
  EXPECT_EQ(console.output(), textOf(menu) + textOf(menu));
  // The menu named before the exception must not carry over into the second navigation.
  EXPECT_EQ(otherConsole.output(), "");
  // Both lines are used up, so the exception for the end of input leaves select() in the same way.
  EXPECT_TRUE(throwsExactly<IoException>([&] { menu.select(); }, "TextMenu::readLine"));
}

TEST_F(TextMenuTest, AThousandCommandsDoNotDeepenTheCallStack) {
  TextMenu menu(nullptr, "T", "S");
  std::vector<const void*> frames;
  ScriptedItem again("Again", "1", &log_, [&] {
    // The address of a local stands for the stack depth at which the action runs.
    const int local = 0;
    frames.push_back(&local);
    // Called from inside an action, this names the next menu for the running navigation and
    // returns, rather than starting a nested one.
    menu.select();
  });
  ScriptedItem leave("Leave", "0", &log_);
  menu.add(&again);
  menu.add(&leave);
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += "1\n";
  ScriptedConsole console(keys + "0\n");
  console.attach(menu);

  menu.select();  // returns once "0" names no menu
  ASSERT_EQ(frames.size(), 1000u);
  // A nested select() would place the local at another address each time; equal addresses mean
  // that the loop came back to the same depth.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), frames.front()), 1000);
  EXPECT_EQ(console.keysLeft(), 0);
}

TEST_F(TextMenuTest, SubMenusReturnToTheirParent) {
  TextMenu top(nullptr, "Top", "S");
  TextMenu sub(&top, "Sub", "S");
  TextMenu::SubMenuAdapter open("Open", "1", &sub);
  ScriptedItem leave("Leave", "0", &log_);
  ScriptedItem back("Back", "0", &log_, [&] { sub.returnToParentMenu(); });
  top.add(&open);
  top.add(&leave);
  sub.add(&back);
  // "1" opens the sub-menu, the first "0" goes back to the parent, and the second "0" picks the
  // parent's own item, which ends the navigation.
  ScriptedConsole console("1\n0\n0\n");
  console.attach(top);
  // Each menu has its own streams, so both are attached to the one console to keep keys and output
  // in a single sequence.
  console.attach(sub);

  top.select();
  EXPECT_EQ(console.output(), textOf(top) + textOf(sub) + textOf(top));
  EXPECT_EQ(sub.getParentMenu(), &top);
  EXPECT_EQ(top.getParentMenu(), nullptr);
}

TEST_F(TextMenuTest, ReturningFromAMenuWithoutParentEndsTheNavigation) {
  TextMenu top(nullptr, "Top", "S");
  ScriptedItem back("Back", "0", &log_, [&] { top.returnToParentMenu(); });
  top.add(&back);
  ScriptedConsole console("0\n");
  console.attach(top);
  top.select();
  // With a null parent no next menu is named, so select() returns after one screen.
  EXPECT_EQ(console.output(), textOf(top));
}

TEST_F(TextMenuTest, ItemsAreRegisteredByCommandOnce) {
  TextMenu menu(nullptr, "T", "S");
  TextMenuItem first("First", "a");
  // Differs from "a" in case alone, which is a duplicate because commands match without regard to
  // case.
  TextMenuItem duplicate("Duplicate", "A");
  menu.add(&first);
  EXPECT_TRUE(throwsExactly<classlib::RuntimeException>(
      [&] { menu.add(&duplicate); }, "TextMenu::addAction: duplicate action command: A"));
  // The refused item must not have been listed before the exception.
  EXPECT_EQ(listOf(menu), "    a. " + padded("First") + "\n");

  EXPECT_TRUE(
      throwsExactly<classlib::NullPointerException>([&] { menu.add(nullptr); }, "TextMenu::add"));
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { menu.insert(0, nullptr); },
                                                            "TextMenu::insert"));
}

TEST_F(TextMenuTest, InsertedAndRemovedItems) {
  TextMenu menu(nullptr, "T", "S");
  ScriptedItem second("Second", "2", &log_);
  ScriptedItem wide("Wide", "wide", &log_);
  TextMenuItem information("Info", TextMenuItem::kLeft);
  menu.add(&second);
  menu.insert(0, &wide);
  menu.insert(1, &information);
  // "wide" sets the command column to four characters, so "2" has three more blanks before it. The
  // information line has no command and starts right after the indent.
  EXPECT_EQ(listOf(menu), "    wide. " + padded("Wide") + "\n    " + padded("Info") +
                              "\n       2. " + padded("Second") + "\n");

  EXPECT_EQ(menu.remove(0), &wide);
  // Removing "wide" also narrows the command column to one character again.
  EXPECT_EQ(listOf(menu), "    " + padded("Info") + "\n    2. " + padded("Second") + "\n");
  // Fired directly, past the length check on typed lines, to show that the command itself is no
  // longer registered.
  ActionEvent typed("wide");
  EXPECT_TRUE(throwsExactly<TextMenu::MenuException>(
      [&] { menu.fireActionPerformed(&typed); }, "TextMenu::fireActionPerformed: no such action"));
  // The widest command is "2" again: "wide" is too long before any lookup.
  ScriptedConsole console("wide\nk2\n");
  console.attach(menu);
  menu.select();
  EXPECT_EQ(console.output(), textOf(menu) + kInvalidSelection + textOf(menu));

  // A removed item no longer reaches the menu.
  wide.setLabel("Changed");
  // The menu was rendered just above, so it would be invalid now if the removed item still pointed
  // to it.
  EXPECT_TRUE(menu.isValid());
  // The positions have moved up: the information line, first at 1, is now at 0.
  EXPECT_EQ(menu.remove(0), &information);
}

TEST_F(TextMenuTest, PrintsLinesAndErrors) {
  TextMenu menu(nullptr, "T", "S");
  ScriptedConsole console("");
  console.attach(menu);
  menu.print("a");
  menu.printLine("b");
  menu.printNewLine();
  menu.printError("c");
  // print() adds no line feed, so "b" follows "a" on the same line.
  EXPECT_EQ(console.output(), "ab\n\n\nERROR: c\n");
}

TEST_F(TextMenuTest, EchoSwitchesOffAndBackToTheSavedSettings) {
  const termios initial = terminal_.settings();
  TextMenu menu(nullptr, "T", "S");

  menu.setInputEchoEnabled(false);
  const termios off = terminal_.settings();
  // Without ICANON input arrives key by key instead of by line. VMIN 1 and VTIME 0 make a read
  // wait for one byte with no time limit.
  EXPECT_EQ(off.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(off.c_cc[VMIN], 1);
  EXPECT_EQ(off.c_cc[VTIME], 0);
  EXPECT_EQ(off.c_iflag, initial.c_iflag);

  menu.setInputEchoEnabled(true);
  const termios on = terminal_.settings();
  EXPECT_EQ(on.c_lflag, initial.c_lflag);
  // POSIX lets these two slots double as the end-of-file and end-of-line characters in line mode,
  // so restoring the flags alone could leave wrong characters there.
  EXPECT_EQ(on.c_cc[VMIN], initial.c_cc[VMIN]);
  EXPECT_EQ(on.c_cc[VTIME], initial.c_cc[VTIME]);
}

TEST_F(TextMenuTest, LineEchoSwitchesOnlyTheEchoOffAndBackToTheSavedSettings) {
  const termios initial = terminal_.settings();
  TextMenu menu(nullptr, "T", "S");

  menu.setLineEchoEnabled(false);
  const termios off = terminal_.settings();
  // ECHONL is checked as well because in line mode it echoes the line feed even with ECHO off.
  EXPECT_EQ(off.c_lflag & (ECHO | ECHONL), 0u);
  // Setting both echo bits on each side takes them out of the comparison; all other local flags,
  // ICANON among them, have to be unchanged.
  EXPECT_EQ(off.c_lflag | ECHO | ECHONL, initial.c_lflag | ECHO | ECHONL);
  EXPECT_EQ(std::string(off.c_cc, off.c_cc + NCCS), std::string(initial.c_cc, initial.c_cc + NCCS));
  EXPECT_EQ(off.c_iflag, initial.c_iflag);

  menu.setLineEchoEnabled(true);
  EXPECT_EQ(terminal_.settings().c_lflag, initial.c_lflag);
}

TEST_F(TextMenuTest, PressAnyKeyTakesOneKeyAndLeavesTheEchoOn) {
  TextMenu menu(nullptr, "T", "S");
  ScriptedConsole console("kx");
  console.attach(menu);
  menu.pressAnyKey();
  EXPECT_EQ(console.output(), "\nPress any key to continue\n");
  // "x" is left over: one key is enough, and no line feed is needed.
  EXPECT_EQ(console.keysLeft(), 1);
  EXPECT_NE(terminal_.settings().c_lflag & ECHO, 0u);
}

// A key pressed as soon as the prompt shows must not be echoed: the echo is
// off before the prompt is written.
TEST_F(TextMenuTest, PressAnyKeyTurnsTheEchoOffBeforeItsPrompt) {
  // Looks up the terminal's echo flag at the moment of each write and stores it under the text
  // written, which makes the order of switching and printing visible.
  class EchoAtEachWrite : public classlib::Object, public classlib::OutputStream {
   public:
    explicit EchoAtEachWrite(const ConsoleOnPty& terminal) : terminal_(terminal) {}
    void close() override {}
    void flush() override {}
    void write(const uint8_t* buffer, int length) override {
      // The length is passed along because the buffer need not end in a zero byte.
      record(std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length)));
    }
    void write(int byte) override { record(std::string(1, static_cast<char>(byte))); }
    // at() throws if this exact text was never written, so the prompt has to arrive in one write
    // for the test to pass.
    bool echoedWhen(const std::string& text) const { return echoWhenWritten_.at(text); }

   private:
    void record(const std::string& text) {
      // A text written twice keeps the state of its last write.
      echoWhenWritten_[text] = (terminal_.settings().c_lflag & ECHO) != 0;
    }
    const ConsoleOnPty& terminal_;
    std::map<std::string, bool> echoWhenWritten_;
  };
  TextMenu menu(nullptr, "T", "S");
  const std::string key = "k";
  classlib::ByteArrayInputStream keys(reinterpret_cast<const uint8_t*>(key.data()), 1);
  EchoAtEachWrite screen(terminal_);
  classlib::PrintStream output(&screen, true);
  // Set directly instead of through a ScriptedConsole, since the output has to go to the recording
  // stream.
  menu.setStreams(&keys, &output);

  menu.pressAnyKey();
  EXPECT_FALSE(screen.echoedWhen("Press any key to continue"));
  // Echo is back on afterwards, so the false above comes from switching it off for the prompt.
  EXPECT_NE(terminal_.settings().c_lflag & ECHO, 0u);
}

}  // namespace
}  // namespace text_menu_test
