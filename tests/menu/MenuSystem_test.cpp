// The console menu's system management screen on a pseudo-terminal: the
// configuration ID of a blank EEPROM shows as "Invalid", an entered ID is
// stored packed and asks for a reboot, a refused one writes nothing, and
// the stored ID shows at the next start.
#include <gtest/gtest.h>

#include <string>

#include "menu/testsupport/MenuScreens.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_system_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kMainScreen;
using menu_testsupport::systemScreen;

const char kPrompt[] = "  Enter selection -> ";
const char kKeyWait[] = "Press any key to continue\n";
constexpr size_t kConfigId = 2018;

class MenuSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(menu_.start());
    ASSERT_EQ(menu_.readThrough(kPrompt), kMainScreen);
  }
  void step(const std::string& keys, const std::string& shown) {
    menu_.type(keys);
    EXPECT_EQ(menu_.readThrough(kPrompt), keys + shown);
  }

  MenuUnit unit_;
  MenuTerminal menu_{unit_.folder()};
};

TEST_F(MenuSystemTest, AnEnteredIdIsStoredPackedAndShownFromThenOn) {
  step("2\n", systemScreen("Invalid"));
  menu_.type("1\n");
  EXPECT_EQ(menu_.readThrough("-> "), "1\n\n\nEnter configuration ID -> ");
  step("123456\n", "\nReboot for change to take effect\n" + systemScreen("123456"));
  EXPECT_EQ(unit_.eepromBytes(kConfigId, 3), "\x12\x34\x56");
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);

  MenuTerminal again(unit_.folder());
  ASSERT_TRUE(again.start());
  ASSERT_EQ(again.readThrough(kPrompt), kMainScreen);
  again.type("2\n");
  EXPECT_EQ(again.readThrough(kPrompt), "2\n" + systemScreen("123456"));
  again.type("0\n0\n");
  EXPECT_EQ(again.waitForExit(), 0);
}

TEST_F(MenuSystemTest, AnInvalidIdIsRefusedAndNothingWritten) {
  step("2\n", systemScreen("Invalid"));
  menu_.type("1\n");
  EXPECT_EQ(menu_.readThrough("-> "), "1\n\n\nEnter configuration ID -> ");
  menu_.type("12a456\n");
  EXPECT_EQ(menu_.readThrough(kKeyWait),
            "12a456\n\n\nERROR: Invalid configuration ID\n\nPress any key to continue\n");
  menu_.type("k");
  EXPECT_EQ(menu_.readThrough(kPrompt), systemScreen("Invalid"));
  EXPECT_EQ(unit_.eepromBytes(kConfigId, 3), "\xFF\xFF\xFF");
  step("0\n", kMainScreen);
  menu_.type("0\n");
  EXPECT_EQ(menu_.waitForExit(), 0);
}

}  // namespace
}  // namespace menu_system_test
