// The administrator's password on a pseudo-terminal: item 3 sets it (typed
// without echo, Backspace editing the line), the password file keeps its
// other entries with the administrator's last and the EEPROM copy holds the
// same 13 characters; a wrong current password and two blank entries; a
// rewrite that fails leaves the old file; and "menu -c" restores a missing
// administrator entry from the EEPROM copy without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>
#include <vector>

#include "menu/LinuxAccountHandler.h"
#include "menu/testsupport/MenuScreens.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_password_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kMainScreen;
using menu_testsupport::kPasswordScreen;

const char kPasswd[] = "etc/passwd";
const char kPrompt[] = "  Enter selection -> ";
const char kContinue[] = "Continue? [YES/NO] -> ";
const char kCurrentPrompt[] = "Enter current password -> ";
const char kNewPrompt[] = "Enter new password   -> ";
const char kReenterPrompt[] = "Reenter new password -> ";
const char kKeyWait[] = "Press any key to continue\n";
const std::string kRootLine = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kBinLine = "bin:*:2:2:bin:/bin:/bin/false\n";
const std::string kAdminFields = ":500:500:administrator account:/home/admin:/usr/bin/menu\n";
// Traditional crypt output: 2 characters of salt followed by 11 of hash.
constexpr size_t kCryptedLength = 13;

std::string adminLine(const std::string& crypted) { return "admin:" + crypted + kAdminFields; }

// Only the first two characters of salt are used, so a stored password can be passed as the salt
// to check a plain one: the right plain text gives the stored password again. An empty result
// means that crypt does not work.
std::string crypt(const std::string& password, const std::string& salt) {
  const classlib::String crypted =
      LinuxAccountHandler::crypt(password.c_str(), salt.substr(0, 2).c_str());
  std::string text;
  for (int i = 0; i < crypted.length(); ++i) text += crypted.charAt(i);
  return text;
}

bool cryptWorks() { return !crypt("x", "ab").empty(); }

// The typed keys do not show, but lines are still edited.
bool passwordEntry(const termios& settings) {
  // ICANON stays on, so the terminal driver still handles Backspace and hands over whole lines.
  // This tells a password prompt from a key wait, where both flags are off.
  return (settings.c_lflag & ECHO) == 0 && (settings.c_lflag & ICANON) != 0;
}
bool keyWait(const termios& settings) { return (settings.c_lflag & (ECHO | ICANON)) == 0; }

// The administrator's crypted password in the unit's password file.
std::string storedPassword(const MenuUnit& unit) {
  const std::string file = unit.readFile(kPasswd);
  // The first match is the start of the entry; its home folder, /home/admin: matches too, but
  // later in the same line. The 6 skips "admin:", and the text up to the next colon is returned,
  // which is empty when no password is set.
  const size_t start = file.find("admin:");
  if (start == std::string::npos) return "(no entry)";
  return file.substr(start + 6, file.find(':', start + 6) - start - 6);
}

class MenuPassword : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests can take a working crypt
  // for granted.
  void SetUp() override {
    if (!cryptWorks()) GTEST_SKIP() << "no crypt in this build";
    ASSERT_TRUE(unit_.prepare());
  }
  // Starts the menu and opens the password menu with `answer`.
  void openPasswordMenu(MenuTerminal& menu, const std::string& answer) {
    ASSERT_TRUE(menu.start());
    ASSERT_EQ(menu.readThrough(kPrompt), kMainScreen);
    menu.type("3\n");
    ASSERT_EQ(menu.readThrough(kContinue), "3\n" + kPasswordScreen);
    menu.type(answer + "\n");
  }
  // Types a secret once the terminal reads it without echo.
  static void typeSecret(MenuTerminal& menu, const std::string& keys) {
    // Keys sent before the menu has switched echo off would be echoed by the terminal and show up
    // in the output the tests compare.
    ASSERT_TRUE(menu.waitForSettings(passwordEntry));
    menu.type(keys + "\n");
  }
  void leave(MenuTerminal& menu) {
    menu.type("0\n");
    EXPECT_EQ(menu.waitForExit(), 0);
    EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));
  }

  MenuUnit unit_;
};

TEST_F(MenuPassword, ItemThreeSetsThePasswordInTheFileAndTheEepromWithoutEchoingIt) {
  // The comment, the blank line and the entry after the administrator show what a rewrite does:
  // the first two are dropped and the administrator moves to the end.
  ASSERT_TRUE(unit_.writeFile(kPasswd,
                              kRootLine + "# system accounts\n" + adminLine("") + "\n" + kBinLine));
  MenuTerminal menu(unit_.folder());
  openPasswordMenu(menu, "YES");
  // No password yet: no current one is asked.
  EXPECT_EQ(menu.readThrough(kNewPrompt), std::string("YES\n\n") + kNewPrompt);
  // The escape ends after 7f because t is no hexadecimal digit. The line the menu gets is
  // "secret", which the second entry must match.
  typeSecret(menu, "secreX\x7ft");  // Backspace takes the X back
  EXPECT_EQ(menu.readThrough(kReenterPrompt), std::string("\n\n") + kReenterPrompt);
  typeSecret(menu, "secret");
  EXPECT_EQ(menu.readThrough(kPrompt), "\n" + kMainScreen);
  EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));

  const std::string crypted = storedPassword(unit_);
  ASSERT_EQ(crypted.size(), kCryptedLength);
  EXPECT_EQ(crypted, crypt("secret", crypted));
  EXPECT_EQ(unit_.readFile(kPasswd), kRootLine + kBinLine + adminLine(crypted));
  EXPECT_EQ(unit_.eepromBytes(MenuUnit::kAdminPassword, kCryptedLength), crypted);
  leave(menu);
  // These five letters begin both typed lines, so an echo of either one is caught, with or without
  // the X.
  EXPECT_EQ(menu.transcript().find("secre"), std::string::npos);
}

TEST_F(MenuPassword, AWrongCurrentPasswordIsRefusedAndTwoBlankEntriesClearIt) {
  const std::string old = crypt("old", "ab");
  const std::string file = kRootLine + adminLine(old);
  ASSERT_TRUE(unit_.writeFile(kPasswd, file));
  MenuTerminal menu(unit_.folder());
  openPasswordMenu(menu, "y");
  EXPECT_EQ(menu.readThrough(kCurrentPrompt), std::string("y\n\n") + kCurrentPrompt);
  typeSecret(menu, "wrong");
  EXPECT_EQ(menu.readThrough(kKeyWait),
            "\n\n\nERROR: Incorrect password\n\n" + std::string(kKeyWait));
  // In line mode a k without a newline would stay in the terminal's line buffer, so the key is
  // sent only once that mode is off.
  ASSERT_TRUE(menu.waitForSettings(keyWait));
  menu.type("k");
  EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen);
  EXPECT_EQ(unit_.readFile(kPasswd), file);

  menu.type("3\n");
  ASSERT_EQ(menu.readThrough(kContinue), "3\n" + kPasswordScreen);
  menu.type("Yes\n");
  // Unlike readThrough, waitFor leaves the text unread, so the output from here on piles up until
  // the readRest below.
  ASSERT_TRUE(menu.waitFor(kCurrentPrompt));
  typeSecret(menu, "old");
  ASSERT_TRUE(menu.waitFor(kNewPrompt));
  typeSecret(menu, "");
  ASSERT_TRUE(menu.waitFor(kReenterPrompt));
  typeSecret(menu, "");
  ASSERT_TRUE(menu.waitFor(kPrompt));
  // Empties the unread output, so that the next readThrough starts at the echo of "3".
  menu.readRest();
  EXPECT_EQ(unit_.readFile(kPasswd), kRootLine + adminLine(""));
  // Clearing writes 13 zero bytes, which differs from a copy never written, whose bytes are FF.
  EXPECT_EQ(unit_.eepromBytes(MenuUnit::kAdminPassword, kCryptedLength),
            std::string(kCryptedLength, '\0'));

  // Without a password the next change asks no current one.
  menu.type("3\n");
  ASSERT_EQ(menu.readThrough(kContinue), "3\n" + kPasswordScreen);
  menu.type("y\n");
  EXPECT_EQ(menu.readThrough(kNewPrompt), std::string("y\n\n") + kNewPrompt);
  typeSecret(menu, "");
  typeSecret(menu, "");
  ASSERT_TRUE(menu.waitFor(kPrompt));
  leave(menu);
}

TEST_F(MenuPassword, AFailedRewriteIsReportedAndLeavesTheOldFileWithItsMode) {
  const std::string file = "# kept as it is\n" + kRootLine + adminLine(crypt("old", "ab"));
  ASSERT_TRUE(unit_.writeFile(kPasswd, file));
  ASSERT_EQ(::chmod(unit_.file(kPasswd).c_str(), 0600), 0);
  // Where the new file would be written stands a folder.
  ASSERT_EQ(::mkdir(unit_.file("etc/passwd+").c_str(), 0755), 0);
  MenuTerminal menu(unit_.folder());
  openPasswordMenu(menu, "yes");
  ASSERT_TRUE(menu.waitFor(kCurrentPrompt));
  typeSecret(menu, "old");
  ASSERT_TRUE(menu.waitFor(kNewPrompt));
  typeSecret(menu, "new");
  // Takes everything up to this prompt, including the two prompts only waited for, so the next
  // comparison starts right after the last entry.
  ASSERT_TRUE(menu.readThrough(kReenterPrompt).size());
  typeSecret(menu, "new");
  EXPECT_EQ(
      menu.readThrough(kPrompt),
      "\n\nERROR: Failed to write password. Access of system files is denied.\n" + kMainScreen);

  EXPECT_EQ(unit_.readFile(kPasswd), file);
  struct stat info {};
  ASSERT_EQ(::stat(unit_.file(kPasswd).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Still blank: the EEPROM copy is not written when the file could not be, so a password that was
  // not set cannot come back in a later restore.
  EXPECT_EQ(unit_.eepromBytes(MenuUnit::kAdminPassword, kCryptedLength),
            std::string(kCryptedLength, '\xff'));
  leave(menu);
}

TEST_F(MenuPassword, ALinkedPasswordFileIsReplacedWhereTheLinkPoints) {
  // The account file kept on persistent storage, linked from /etc.
  const char kKept[] = "var/flash/passwd";
  ASSERT_EQ(::mkdir(unit_.file("var/flash").c_str(), 0755), 0);
  ASSERT_TRUE(unit_.writeFile(kKept, kRootLine + adminLine(crypt("old", "ab"))));
  ASSERT_EQ(::chmod(unit_.file(kKept).c_str(), 0600), 0);
  ::unlink(unit_.file(kPasswd).c_str());
  // The relative target is resolved from etc/, which keeps it inside the unit's folder; an
  // absolute one would lead to the host's own files.
  ASSERT_EQ(::symlink("../var/flash/passwd", unit_.file(kPasswd).c_str()), 0);
  MenuTerminal menu(unit_.folder());
  openPasswordMenu(menu, "yes");
  ASSERT_TRUE(menu.readThrough(kCurrentPrompt).size());
  typeSecret(menu, "old");
  ASSERT_TRUE(menu.readThrough(kNewPrompt).size());
  typeSecret(menu, "new");
  ASSERT_TRUE(menu.readThrough(kReenterPrompt).size());
  typeSecret(menu, "new");
  EXPECT_EQ(menu.readThrough(kPrompt), "\n" + kMainScreen);

  struct stat info {};
  // lstat looks at the link itself. Had the new file been renamed over etc/passwd, a regular file
  // would stand here and the kept one would still hold the old password.
  ASSERT_EQ(::lstat(unit_.file(kPasswd).c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays";
  const std::string crypted = storedPassword(unit_);
  ASSERT_EQ(crypted.size(), kCryptedLength);
  EXPECT_EQ(crypted, crypt("new", crypted));
  EXPECT_EQ(unit_.readFile(kKept), kRootLine + adminLine(crypted));
  ASSERT_EQ(::stat(unit_.file(kKept).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_FALSE(unit_.exists("var/flash/passwd+"));
  EXPECT_FALSE(unit_.exists("etc/passwd+"));
  leave(menu);
}

TEST_F(MenuPassword, MinusCRestoresAMissingAdministratorFromTheEepromCopySilently) {
  const std::string kept = crypt("kept", "Zz");
  // Each EEPROM content with the password field expected from it. The last two fill the 13 bytes
  // exactly: copied as they are, the newline would begin a second root entry, and the colons would
  // shift the fields and give the administrator user id 0. Both are restored as no password.
  const struct {
    const char* why;
    std::string eeprom;
    std::string restored;
  } copies[] = {
      {"a crypted password", kept, kept},
      {"none set", std::string(kCryptedLength, '\0'), ""},
      {"a blank EEPROM", std::string(kCryptedLength, '\xff'), ""},
      {"text that would make lines", "ab\nroot::0:0:", ""},
      {"text that would make fields", "ab:0:0::/:/sh", ""},
  };
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.why);
    MenuUnit unit;
    ASSERT_TRUE(unit.prepare());
    ASSERT_TRUE(unit.writeFile(kPasswd, kRootLine + kBinLine));
    ASSERT_TRUE(unit.writeEeprom(MenuUnit::kAdminPassword, copy.eeprom));
    MenuTerminal menu(unit.folder(), {{"-c"}, true, {}, ""});
    ASSERT_TRUE(menu.start());
    EXPECT_EQ(menu.waitForExit(), 0);
    EXPECT_EQ(menu.transcript(), "");
    EXPECT_EQ(unit.readFile(kPasswd), kRootLine + kBinLine + adminLine(copy.restored));
    EXPECT_FALSE(unit.exists("var/run/menu.pid"));
  }
}

TEST_F(MenuPassword, MinusCLeavesAnExistingAdministratorAndOnlyItAloneRestores) {
  // Any rewrite would show: the comment would go, the administrator would move to the end, and a
  // restore would fill the empty field from the EEPROM copy.
  const std::string file = "# kept as it is\n" + adminLine("") + kRootLine;
  ASSERT_TRUE(unit_.writeFile(kPasswd, file));
  ASSERT_TRUE(unit_.writeEeprom(MenuUnit::kAdminPassword, crypt("kept", "Zz")));
  MenuTerminal restore(unit_.folder(), {{"-c"}, true, {}, ""});
  ASSERT_TRUE(restore.start());
  EXPECT_EQ(restore.waitForExit(), 0);
  EXPECT_EQ(restore.transcript(), "");
  EXPECT_EQ(unit_.readFile(kPasswd), file);

  // With the administrator gone and a password still in the EEPROM, a restore by one of the
  // argument lists below would show as an added entry.
  ASSERT_TRUE(unit_.writeFile(kPasswd, kRootLine));
  // The option counts only in lower case and as the sole argument; these lists open the ordinary
  // menu instead.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-c", "-x"}, std::vector<std::string>{"x"},
        std::vector<std::string>{"-C"}}) {
    MenuTerminal menu(unit_.folder(), {arguments, true, {}, ""});
    ASSERT_TRUE(menu.start());
    EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen) << arguments[0];
    leave(menu);
    EXPECT_EQ(unit_.readFile(kPasswd), kRootLine);
  }
}

}  // namespace
}  // namespace menu_password_test
