// The menu settings file: defaults without it, its key=value lines with
// blanks and comments, and numbers that do not read as one.
#include "menu/MenuSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace menu_settings_test {
namespace {

using classlib::testsupport::bytesOf;

// Each test gets a fresh fixture and with it a unit root of its own, so no settings file carries
// over to the next test.
class MenuSettingsTest : public ::testing::Test {
 protected:
  // Must run before the MenuSettings object is built, since the constructor reads the file. The
  // result of mkdir is ignored because tests that loop call this again when the directory already
  // exists.
  void writeSettings(const std::string& text) {
    ::mkdir(unit_.file("etc/menu").c_str(), 0755);
    classlib::testsupport::writeFile(unit_.file("etc/menu/menu.conf"), text);
  }

  platform::TestUnit unit_;
};

// The expected values are written out instead of taken from the class constants, so a changed
// default fails here.
TEST_F(MenuSettingsTest, WithoutTheFileEverySettingIsItsDefault) {
  const MenuSettings settings;
  EXPECT_EQ(bytesOf(settings.snmpReadCommunity()), "mandel");
  EXPECT_EQ(bytesOf(settings.snmpWriteCommunity()), "gosvark");
  EXPECT_EQ(bytesOf(settings.snmpDebugWord()), "wexol");
  EXPECT_EQ(bytesOf(settings.testModeWord()), "qorlvink");
  EXPECT_EQ(settings.nvdataPath(), "/usr/sbin/nvdata");
  EXPECT_EQ(settings.mainAppWaitMs(), 30000);
}

// Covers the line forms together. The second setting line has blanks around key and value and a
// carriage return at its end, and must still give "public".
TEST_F(MenuSettingsTest, ReadsKeyValueLines) {
  writeSettings(
      "# console menu\n"
      "\n"
      "  snmp_read_community =  public \r\n"
      "snmp_write_community\n"
      "snmp_debug_word = peek\n"
      "test_mode_word=factory\n"
      "nvdata_path=/opt/bin/nvdata\n"
      "mainapp_wait_ms=500\n");
  const MenuSettings settings;
  EXPECT_EQ(bytesOf(settings.snmpReadCommunity()), "public");
  EXPECT_EQ(bytesOf(settings.snmpWriteCommunity()), "gosvark");  // no "=": skipped
  EXPECT_EQ(bytesOf(settings.snmpDebugWord()), "peek");
  EXPECT_EQ(bytesOf(settings.testModeWord()), "factory");
  EXPECT_EQ(settings.nvdataPath(), "/opt/bin/nvdata");
  EXPECT_EQ(settings.mainAppWaitMs(), 500);
}

// The empty value and "/" fail the length test, the other two the test for a leading slash. Each
// pass rewrites the file and builds a new object to read it.
TEST_F(MenuSettingsTest, AnNvdataPathThatIsNotAbsoluteIsTheDefault) {
  for (const char* value : {"", "nvdata", "bin/nvdata", "/"}) {
    writeSettings(std::string("nvdata_path=") + value + "\n");
    EXPECT_EQ(MenuSettings().nvdataPath(), "/usr/sbin/nvdata") << value;
  }
}

// A word that starts with a zero byte would be the empty command: the
// menu's plain Enter.
TEST_F(MenuSettingsTest, ACommandWordThatIsNoOneWordIsTheDefault) {
  // The explicit length 6 keeps the two zero bytes, where a plain literal would end at the first.
  // The inner blank and tab survive the trimming, which only works at the ends, and so reach the
  // word check.
  for (const std::string& value :
       {std::string(), std::string("two words"), std::string("tab\tword"),
        std::string("\0\0word", 6), std::string("bell\a")}) {
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): the file read as it stands
    writeSettings("snmp_debug_word=" + value + "\ntest_mode_word=" + value + "\n");
    EXPECT_EQ(bytesOf(MenuSettings().snmpDebugWord()), "wexol") << value;
    EXPECT_EQ(bytesOf(MenuSettings().testModeWord()), "qorlvink") << value;
  }
}

// Each value fails for a different reason: nothing to read, no digits, trailing text after 10, a
// negative number, and an overflow that strtol reports through errno.
TEST_F(MenuSettingsTest, AWaitThatIsNoNumberIsTheDefault) {
  for (const char* value : {"", "abc", "10s", "-5", "99999999999999999999"}) {
    writeSettings(std::string("mainapp_wait_ms=") + value + "\n");
    EXPECT_EQ(MenuSettings().mainAppWaitMs(), 30000) << value;
  }
}

}  // namespace
}  // namespace menu_settings_test
