// The password menu between a parent menu and the account file: its
// screen and answers; setting, changing and clearing the administrator's
// password (file and EEPROM copy), a wrong current password, differing and
// over-long entries; a failed rewrite and an unwritable EEPROM; and the
// terminal while passwords are typed (no echo, line editing kept).
#include "menu/PasswordMenu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>

#include "lib/io/InputStream.h"
#include "lib/io/PrintStream.h"
#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "menu/StartupEeprom.h"
#include "menu/testsupport/ConsoleOnPty.h"
#include "menu/testsupport/MenuScreens.h"
#include "menu/testsupport/ScriptedConsole.h"
#include "platform/TestUnit.h"

namespace password_menu_test {
namespace {

using classlib::String;
using classlib::testsupport::bytesOf;
using classlib::testsupport::readFile;
using classlib::testsupport::writeFile;
using menu_testsupport::ConsoleOnPty;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kPasswordScreen;
using menu_testsupport::ScriptedConsole;
using platform::FaultOp;

const std::string kRootLine = "root:x:0:0:root:/root:/bin/sh\n";
const std::string kAdminFields = ":500:500:administrator account:/home/admin:/usr/bin/menu\n";
// Each prompt has a line break before it from readResponse() and one after it from printNewLine();
// the typed keys themselves never appear in the menu's output.
const std::string kNewPrompts = "\nEnter new password   -> \n\nReenter new password -> \n";
const std::string kCurrentPrompt = "\nEnter current password -> \n";
const std::string kKeyWait = "\nPress any key to continue\n";
// An EEPROM that was never written reads as 0xff bytes. This tells "not touched" apart from
// "cleared", which is 13 zero bytes.
const std::string kBlankEeprom(13, '\xff');

std::string adminLine(const std::string& crypted) { return "admin:" + crypted + kAdminFields; }

// Probes the system's crypt with a throwaway password; an empty result means that this build
// cannot crypt at all.
bool cryptWorks() { return !LinuxAccountHandler::crypt("x", "ab").isEmpty(); }

// The administrator's crypted password in the file now.
std::string storedPassword() {
  // A handler built here reads the file afresh, so the result shows what is on disk and not what a
  // menu holds in memory. A missing entry gives its own text, distinct from an empty password.
  LinuxAccountHandler accounts;
  const LinuxAccount* admin = accounts.getAccount("admin");
  return admin ? bytesOf(admin->getCryptedPassword()) : "(no entry)";
}

// Checks a clear password against the file on disk, again through a new handler.
bool fileVerifies(const char* password) {
  return LinuxAccountHandler().verifyPassword("admin", password);
}

// A parent menu whose "3" opens the password menu and whose "0" ends the
// navigation.
class PasswordMenuTest : public ::testing::Test {
 protected:
  // One run of the two menus over scripted keys. The password menu loads the accounts when it is
  // built, so a test has to write the password file before it creates a Session.
  struct Session {
    explicit Session(const std::string& keys) : console(keys) {
      parent.add(&open);
      parent.add(&stop);
      // Both menus get the console, since each one reads and prints through its own streams.
      console.attach(parent);
      console.attach(menu);
    }
    std::string parentScreen() const { return bytesOf(parent.toString()); }

    // The order of these members matters: menu is given the address of parent, and open the
    // address of menu.
    TextMenu parent{nullptr, "Matrix Console", "Main Menu"};
    PasswordMenu menu{&parent, "Matrix Console"};
    TextMenu::SubMenuAdapter open{"Set/Change Password", "3", &menu};
    TextMenuItem stop{"Stop", "0"};
    ScriptedConsole console;
  };

  void writePasswd(const std::string& text) const { writeFile(unit_.file("etc/passwd"), text); }
  std::string passwd() const { return readFile(unit_.file("etc/passwd")); }
  // Takes the 13 bytes at the password's offset straight from the device image, without going
  // through the reading code.
  std::string eepromCopy() const {
    return unit_.readFile("dev/i2c1a").substr(kAdminPasswordOffset, 13);
  }
  // Sets the administrator's password to "old" (crypted with salt "ab").
  std::string setOldPassword() const {
    // With a fixed salt the crypted text is known beforehand, so a test can compare the stored
    // field with it later.
    std::string crypted = bytesOf(LinuxAccountHandler::crypt("old", "ab"));
    writePasswd(kRootLine + adminLine(crypted));
    return crypted;
  }

  platform::TestUnit unit_{{"time_scale", "0.1"}};
  ConsoleOnPty terminal_;
};

// Passwords other than blank ones need the system's crypt.
class PasswordMenuWithCryptTest : public PasswordMenuTest {
 protected:
  void SetUp() override {
    // A skip in SetUp() keeps the test body from running, so the tests of this fixture may rely on
    // crypt.
    if (!cryptWorks()) GTEST_SKIP() << "no crypt in this build";
  }
};

TEST_F(PasswordMenuTest, ShowsItsNotesAndTakesOnlyItsAnswers) {
  // "NO" goes back to the parent; after the second "3", "maybe" is refused and the single key "k"
  // ends the wait, so "N" is read as the next answer. The last round takes "nO", which shows that
  // case does not count.
  Session session("3\nNO\n3\nmaybe\nkN\n3\nnO\n0\n");
  EXPECT_EQ(bytesOf(session.menu.toString()), kPasswordScreen);
  session.parent.select();
  const std::string parent = session.parentScreen();
  EXPECT_EQ(session.console.output(), parent + kPasswordScreen + parent + kPasswordScreen +
                                          kInvalidSelection + kPasswordScreen + parent +
                                          kPasswordScreen + parent);
  EXPECT_EQ(session.console.keysLeft(), 0);
  // Declining leaves the password file without content.
  EXPECT_FALSE(unit_.readFile("etc/passwd").size());
}

TEST_F(PasswordMenuWithCryptTest, WithoutAnEntryYesAsksTheNewPasswordTwiceAndAddsItLast) {
  // The administrator's line is put first on purpose: after the change it must stand behind root's
  // line, which shows that the entry was taken out and added at the end.
  writePasswd(adminLine("") + kRootLine);
  // A blank administrator password asks no current one either; blanks
  // around an entry are no part of it.
  Session session("3\nYES\n secret \nsecret\n0\n");
  session.parent.select();
  EXPECT_EQ(session.console.output(),
            session.parentScreen() + kPasswordScreen + kNewPrompts + session.parentScreen());

  // The menu picks the salt itself, so the expected text cannot be written down here. It is read
  // back from the file, checked for its form and then compared with the whole file and the EEPROM
  // copy.
  const std::string crypted = storedPassword();
  EXPECT_TRUE(LinuxAccountHandler::isCryptedPassword(crypted.c_str())) << crypted;
  EXPECT_EQ(passwd(), kRootLine + adminLine(crypted));
  EXPECT_EQ(eepromCopy(), crypted);
  EXPECT_TRUE(fileVerifies("secret"));

  // Also with no entry at all.
  writePasswd(kRootLine);
  // A new Session is needed here, because the first one's menu still holds the accounts it loaded
  // before the file was replaced.
  Session again("3\ny\nnew\nnew\n0\n");
  again.parent.select();
  EXPECT_EQ(again.console.output(),
            again.parentScreen() + kPasswordScreen + kNewPrompts + again.parentScreen());
  EXPECT_TRUE(fileVerifies("new"));
  EXPECT_EQ(eepromCopy(), storedPassword());
}

TEST_F(PasswordMenuWithCryptTest, ASetPasswordIsChangedOnlyAfterTheCurrentOne) {
  const std::string old = setOldPassword();
  // "wrong" fails, "k" answers the key wait, and the "3" right behind it opens the menu again for
  // a round with the correct password.
  Session session("3\nyes\nwrong\nk3\nyes\nold\nnew\nnew\n0\n");
  session.parent.select();
  const std::string parent = session.parentScreen();
  // The extra line break after the first current-password prompt belongs to the error path; the
  // second round goes directly from that prompt to the new-password prompts.
  EXPECT_EQ(session.console.output(), parent + kPasswordScreen + kCurrentPrompt + "\n" +
                                          "\nERROR: Incorrect password\n" + kKeyWait + parent +
                                          kPasswordScreen + kCurrentPrompt + kNewPrompts + parent);
  EXPECT_TRUE(fileVerifies("new"));
  // The new crypted text must differ from the old one, so the file really was rewritten.
  EXPECT_NE(storedPassword(), old);
  EXPECT_EQ(eepromCopy(), storedPassword());
}

TEST_F(PasswordMenuWithCryptTest, DifferingOrOverLongEntriesChangeNothing) {
  const std::string overLong(80, 'p');
  // Two equal over-long entries would pass the comparison, and one beside a blank entry would too,
  // since it reads as blank itself. Only the length flag refuses them, and the last two rows check
  // that it is taken from the first and from the second entry alike.
  const struct {
    const char* why;
    std::string entries;
  } cases[] = {
      {"differing", "new\nnew2\n"},
      {"both over-long", overLong + "\n" + overLong + "\n"},
      {"over-long, then blank", overLong + "\n\n"},
      {"blank, then over-long", "\n" + overLong + "\n"},
  };
  for (const auto& entries : cases) {
    SCOPED_TRACE(entries.why);
    // Each round starts again from the same stored password, so no case depends on the one before
    // it.
    const std::string old = setOldPassword();
    // After the error "k" ends the key wait and "0" stops the parent menu.
    Session session("3\nyes\nold\n" + entries.entries + "k0\n");
    session.parent.select();
    const std::string parent = session.parentScreen();
    // NOLINTBEGIN(performance-inefficient-string-concatenation): expected output in the order shown
    EXPECT_EQ(session.console.output(), parent + kPasswordScreen + kCurrentPrompt + kNewPrompts +
                                            "\n\nERROR: Passwords do not match\n" + kKeyWait +
                                            parent);
    // NOLINTEND(performance-inefficient-string-concatenation)
    EXPECT_EQ(storedPassword(), old);
    // The EEPROM is not reset between the rounds, so this also shows that no earlier round wrote
    // to it.
    EXPECT_EQ(eepromCopy(), kBlankEeprom);
  }
}

TEST_F(PasswordMenuWithCryptTest, TwoBlankEntriesClearASetPassword) {
  setOldPassword();
  // After "old" the two empty lines are the new password and its repetition.
  Session session("3\nyes\nold\n\n\n0\n");
  session.parent.select();
  const std::string parent = session.parentScreen();
  EXPECT_EQ(session.console.output(),
            parent + kPasswordScreen + kCurrentPrompt + kNewPrompts + parent);
  // Clearing empties the password field but keeps the administrator's entry.
  EXPECT_EQ(passwd(), kRootLine + adminLine(""));
  // Zero bytes instead of 0xff prove that the cleared state was written to the EEPROM as well.
  EXPECT_EQ(eepromCopy(), std::string(13, '\0'));
}

TEST_F(PasswordMenuTest, BlankEntriesKeepNoPasswordAndAskNoCurrentOne) {
  writePasswd(adminLine("") + kRootLine);
  // The second round shows that storing a blank password does not make the menu ask for a current
  // one afterwards. No crypt is needed, as blank entries bypass it.
  Session session("3\nyes\n\n\n3\nyes\n\n\n0\n");
  session.parent.select();
  const std::string parent = session.parentScreen();
  EXPECT_EQ(session.console.output(), parent + kPasswordScreen + kNewPrompts + parent +
                                          kPasswordScreen + kNewPrompts + parent);
  EXPECT_EQ(passwd(), kRootLine + adminLine(""));
  EXPECT_EQ(eepromCopy(), std::string(13, '\0'));
}

TEST_F(PasswordMenuTest, WithoutCryptNoPasswordIsTaken) {
  // The reverse of the other fixture's condition: this case can be seen only where crypt gives
  // nothing.
  if (cryptWorks()) GTEST_SKIP() << "crypt works in this build";
  writePasswd(kRootLine);
  Session session("3\nyes\nnew\nnew\n0\n");
  session.parent.select();
  const std::string parent = session.parentScreen();
  // cryptPassword() throws before the account is replaced, so the general write error appears and
  // both stores stay as they were. This path has no key wait.
  EXPECT_EQ(session.console.output(), parent + kPasswordScreen + kNewPrompts +
                                          "\nERROR: Failed to write password\n" + parent);
  EXPECT_EQ(passwd(), kRootLine);
  EXPECT_EQ(eepromCopy(), kBlankEeprom);
}

TEST_F(PasswordMenuWithCryptTest, AFailedRewriteChangesNeitherFileNorEepromNorWhatTheMenuKnows) {
  setOldPassword();
  // An uncommon mode is set so that the check below can tell whether the failed rewrite altered
  // the file's permissions.
  ASSERT_EQ(::chmod(unit_.file("etc/passwd").c_str(), 0600), 0);
  const std::string file = passwd();
  // The rule fails one open of the file that the rewrite goes through, so the second attempt
  // further down can succeed.
  unit_.faults().add({FaultOp::Open, "/etc/passwd+", 0, 0, 1, EACCES});
  Session session("3\nyes\nold\nnew\nnew\n0\n");
  session.parent.select();
  const std::string parent = session.parentScreen();
  const std::string attempt = kPasswordScreen + kCurrentPrompt + kNewPrompts;
  EXPECT_EQ(session.console.output(),
            parent + attempt +
                "\nERROR: Failed to write password. Access of system files is denied.\n" + parent);
  EXPECT_EQ(passwd(), file);
  struct stat info {};
  ASSERT_EQ(::stat(unit_.file("etc/passwd").c_str(), &info), 0);
  // The mask drops the file type and leaves the permission bits for the comparison.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(eepromCopy(), kBlankEeprom);

  // The menu still asks for the old password, and takes it.
  ScriptedConsole again("3\nyes\nold\nnew\nnew\n0\n");
  // The same menu objects go on with new keys. A new Session would load the accounts from disk
  // again and hide a wrong state left in the menu's memory.
  again.attach(session.parent);
  again.attach(session.menu);
  session.parent.select();
  EXPECT_EQ(again.output(), parent + attempt + parent);
  EXPECT_TRUE(fileVerifies("new"));
  EXPECT_EQ(eepromCopy(), storedPassword());
}

TEST_F(PasswordMenuWithCryptTest, AnUnwritableEepromIsReportedAfterTheFileChanged) {
  // Ten tries are expected, numbered 0 to 9.
  std::string busyLines;
  for (int i = 0; i < 10; ++i)
    busyLines += "writeCryptedAdminPassword() eeprom driver busy waiting 100ms..." +
                 std::to_string(i) + "\n";
  // The device is missing at each open, refuses one write, or takes just 12 of the 13 bytes. Only
  // failed opens are retried, so only the first row expects busy lines.
  const struct {
    const char* why;
    platform::FaultRule fault;
    std::string printed;
  } failures[] = {
      {"no device", {FaultOp::Open, "/dev/i2c1a", 0, 0, -1, ENOENT}, busyLines},
      {"write fails", {FaultOp::Write, "/dev/i2c1a", 0, 0, 1, EIO}, ""},
      {"written in part", {FaultOp::Write, "/dev/i2c1a", 0, 0, 1, 0, 12}, ""},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.why);
    setOldPassword();
    // The rule for the missing device has no limit, so it must go before the next case is set up.
    unit_.faults().clear();
    unit_.faults().add(failure.fault);
    Session session("3\nyes\nold\nnew\nnew\n0\n");
    // The busy lines go to the standard output and not to the menu's stream, so the two are
    // checked apart.
    testing::internal::CaptureStdout();
    session.parent.select();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), failure.printed);
    const std::string parent = session.parentScreen();
    // NOLINTBEGIN(performance-inefficient-string-concatenation): expected output in the order shown
    EXPECT_EQ(session.console.output(), parent + kPasswordScreen + kCurrentPrompt + kNewPrompts +
                                            "\nERROR: Failed to write password\n" + parent);
    // NOLINTEND(performance-inefficient-string-concatenation)
    EXPECT_TRUE(fileVerifies("new"));
  }
}

// Hands out its keys one by one and notes, for each, whether the terminal
// echoed and edited lines at that moment.
class WatchedKeys : public classlib::Object, public classlib::InputStream {
 public:
  // Keeps a reference to the terminal, which therefore has to outlive this object.
  WatchedKeys(std::string keys, const ConsoleOnPty& terminal)
      : keys_(std::move(keys)), terminal_(terminal) {}

  int available() override { return static_cast<int>(keys_.size() - next_); }
  void close() override {}
  int read() override {
    if (next_ == keys_.size()) return -1;
    // The modes are sampled when the menu fetches the key, which is the moment that counts. Each
    // key adds a group of three characters: "EL " for echo with line editing, "-L " for line
    // editing alone.
    const tcflag_t modes = terminal_.settings().c_lflag;
    modes_ += (modes & ECHO) ? 'E' : '-';
    modes_ += (modes & ICANON) ? 'L' : '-';
    modes_ += ' ';
    return static_cast<unsigned char>(keys_[next_++]);
  }
  // Goes through the single-key read, so each key is noted in a block read too; -1 is returned
  // only when no key was delivered.
  int read(uint8_t* buffer, int length) override {
    int count = 0;
    while (count < length && next_ < keys_.size()) buffer[count++] = static_cast<uint8_t>(read());
    return count > 0 ? count : -1;
  }
  const std::string& modes() const { return modes_; }

 private:
  std::string keys_;
  size_t next_ = 0;
  const ConsoleOnPty& terminal_;
  std::string modes_;
};

TEST_F(PasswordMenuWithCryptTest, PasswordsAreTypedWithoutEchoButWithLineEditing) {
  setOldPassword();
  const termios initial = terminal_.settings();
  // This session's own console stays unused, as both menus are given other streams below.
  Session session("");
  WatchedKeys keys("3\ny\nold\nnew\nnew\n0\n", terminal_);
  classlib::testsupport::RecordingOutputStream recording;
  classlib::PrintStream output(&recording, true);
  session.parent.setStreams(&keys, &output);
  session.menu.setStreams(&keys, &output);
  session.parent.select();

  const std::string shown = "EL ";
  const std::string hidden = "-L ";
  // Four keys ("3", "y" and their line ends) come with echo, then twelve for "old", "new" and
  // "new" with their line ends come without it, and the last two, "0" and its line end, with echo
  // again.
  EXPECT_EQ(keys.modes(), shown + shown + shown + shown + hidden + hidden + hidden + hidden +
                              hidden + hidden + hidden + hidden + hidden + hidden + hidden +
                              hidden + shown + shown);
  // All local modes must be back at their initial values, not just the echo.
  EXPECT_EQ(terminal_.settings().c_lflag, initial.c_lflag);
}

}  // namespace
}  // namespace password_menu_test
