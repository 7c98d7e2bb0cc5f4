// Item labels: each alignment, with and without border, lines longer than
// the width, multi-line labels; invalidation reaching the menu; the item
// as its own action.
#include "menu/TextMenuItem.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/testsupport/ThrowsExactly.h"

namespace text_menu_item_test {
namespace {

using classlib::testsupport::bytesOf;

// Counts invalidations, as a menu would receive them.
class CountingContainer : public classlib::Container {
 public:
  void validate() override {}
  void invalidate() override { ++invalidations; }
  // Turns false with the first invalidation and stays so, since validate() does nothing here.
  bool isValid() const override { return invalidations == 0; }
  void validateChildren() override {}

  int invalidations = 0;
};

TEST(TextMenuItem, FormatsALineByAlignmentAndBorder) {
  // Unbordered lines share out 49 columns, bordered ones 47: "abc" centred in a border leaves 44,
  // split 22 and 22. Alignment 7 is none of the constants and formats as left. The lines of 52 and
  // 48 characters exceed 49 and 47, so they come out whole and unpadded.
  const struct {
    int alignment;
    bool bordered;
    std::string line;
    std::string expected;
  } cases[] = {
      {TextMenuItem::kLeft, false, "abc", "abc" + std::string(46, ' ')},
      {TextMenuItem::kCentred, false, "abc", std::string(23, ' ') + "abc" + std::string(23, ' ')},
      {TextMenuItem::kCentred, false, "ab", std::string(23, ' ') + "ab" + std::string(24, ' ')},
      {TextMenuItem::kRight, false, "abc", std::string(46, ' ') + "abc"},
      {7, false, "abc", "abc" + std::string(46, ' ')},
      {TextMenuItem::kLeft, true, "abc", "|abc" + std::string(44, ' ') + "|"},
      {TextMenuItem::kCentred, true, "abc",
       "|" + std::string(22, ' ') + "abc" + std::string(22, ' ') + "|"},
      {TextMenuItem::kRight, true, "", "|" + std::string(47, ' ') + "|"},
      {TextMenuItem::kCentred, false, std::string(52, 'w'), std::string(52, 'w')},
      {TextMenuItem::kRight, true, std::string(48, 'w'), "|" + std::string(48, 'w') + "|"},
  };
  for (const auto& c : cases) {
    // The item's own label stays empty because formatLabel() works on the line passed in.
    TextMenuItem item("", c.alignment);
    item.setBordered(c.bordered);
    EXPECT_EQ(bytesOf(item.formatLabel(c.line.c_str())), c.expected)
        << "alignment " << c.alignment << (c.bordered ? " bordered " : " ") << c.line;
  }
}

TEST(TextMenuItem, RendersEachLabelLineDroppingEmptyOnes) {
  TextMenuItem item("one\n\ntwo\n", "1");
  EXPECT_EQ(bytesOf(item.toString()),
            "one" + std::string(46, ' ') + "\ntwo" + std::string(46, ' '));
  // An empty label yields no tokens, so the result is empty rather than 49 blanks.
  TextMenuItem empty;
  EXPECT_EQ(bytesOf(empty.toString()), "");
}

TEST(TextMenuItem, ChangesInvalidateTheItemAndItsMenu) {
  CountingContainer menu;
  TextMenuItem item("label", "1");
  item.setContainer(&menu);
  // A new item starts out invalid; rendering it first makes the later isValid() check show the
  // effect of setLabel().
  item.validate();
  ASSERT_TRUE(item.isValid());

  item.setLabel("other");
  EXPECT_FALSE(item.isValid());
  EXPECT_EQ(bytesOf(item.toString()), "other" + std::string(44, ' '));
  item.setBordered(true);
  item.setVisible(false);
  // One each for the label, the border and the visibility. The last one counts although the item
  // was already invalid, as invalidate() notifies the container without looking at valid_.
  EXPECT_EQ(menu.invalidations, 3);

  // Once detached, the item still changes but the count has to stay at 3.
  item.setContainer(nullptr);
  item.setLabel("alone");
  EXPECT_EQ(menu.invalidations, 3);
}

TEST(TextMenuItem, IsItsOwnActionWithAStoredEnabledFlag) {
  TextMenuItem item("Label", "Cmd");
  EXPECT_EQ(item.getAction(), &item);
  EXPECT_EQ(bytesOf(item.getAction()->getActionCommand()), "Cmd");
  EXPECT_TRUE(item.isEnabled());
  EXPECT_TRUE(item.isVisible());
  item.setEnabled(false);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.getAlignment(), TextMenuItem::kLeft);
  // The alignment constructor leaves the command empty.
  EXPECT_EQ(bytesOf(TextMenuItem("Info", TextMenuItem::kRight).getActionCommand()), "");
}

}  // namespace
}  // namespace text_menu_item_test
