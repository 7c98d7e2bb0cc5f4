// The menu program on a pseudo-terminal: the screens of a session from the
// first start of a new unit to "0"; the single-instance guard (a second
// instance, leftovers of earlier sessions, a held lock, instances starting
// together); the ends of a session it does not choose (end of input, no
// terminal, signals) with the terminal left as it was and the pid file
// gone; and starts without root rights or with raised ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu/testsupport/MenuScreens.h"
#include "tests/menu/MenuTerminal.h"
#include "tests/menu/MenuUnit.h"

namespace menu_startup_test {
namespace {

using menu_e2e::MenuTerminal;
using menu_e2e::MenuUnit;
using menu_testsupport::kInvalidSelection;
using menu_testsupport::kMainScreen;
using menu_testsupport::kRevisionScreen;

const char kPidFile[] = "var/run/menu.pid";
const char kPrompt[] = "  Enter selection -> ";
const char kKeyWait[] = "Press any key to continue\n";
const char kAnotherInstance[] =
    "Another instance of the console menu is already in use.\n"
    "Only a single instance of the menu may be used at any time.\n";
const char kNoRootRights[] =
    "Malformed image file: Set UID/GID flags missing for this application!\n";
constexpr uid_t kNobody = 65534;
constexpr int kBlankByte = 0xFF;

bool echoOff(const termios& settings) { return (settings.c_lflag & (ECHO | ICANON)) == 0; }

std::string pidLine(const MenuTerminal& menu) { return std::to_string(menu.pid()) + "\n"; }

// Leaves a running menu at its main menu with "0".
void exitFromMainMenu(MenuTerminal& menu) {
  menu.type("0\n");
  EXPECT_EQ(menu.waitForExit(), 0);
}

TEST(MenuSession, RunsFromTheFirstStartOfANewUnitToExit) {
  MenuUnit unit;
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen);
  EXPECT_EQ(unit.readFile(kPidFile), pidLine(menu));

  // Enter alone: the error and the key wait, without echo.
  menu.type("\n");
  EXPECT_EQ(menu.readThrough(kKeyWait), "\n" + kInvalidSelection);
  ASSERT_TRUE(menu.waitForSettings(echoOff));
  menu.type("k");
  EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen);
  EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));

  // The hidden revision screen in either case, and back.
  menu.type("X\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "X\n" + kRevisionScreen);
  menu.type("x\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "x\n" + kMainScreen);
  menu.type("x\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "x\n" + kRevisionScreen);
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kKeyWait), "0\n" + kInvalidSelection);
  ASSERT_TRUE(menu.waitForSettings(echoOff));
  menu.type("k");
  EXPECT_EQ(menu.readThrough(kPrompt), kRevisionScreen);
  menu.type("X\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "X\n" + kMainScreen);

  menu.type("0\n");
  EXPECT_EQ(menu.waitForExit(), 0);
  EXPECT_EQ(menu.readRest(), "0\n");
  EXPECT_FALSE(unit.exists(kPidFile));
  EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), kBlankByte);
  EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));
}

// The main screen without item 3.
std::string screenWithoutPasswordItem() {
  std::string screen = kMainScreen;
  const std::string passwordLine = "    3. Set/Change Password" + std::string(30, ' ') + "\n";
  return screen.erase(screen.find(passwordLine), passwordLine.size());
}

TEST(MenuSession, AMalformedAccountFileLeavesOutOnlyThePasswordMenu) {
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_TRUE(unit.writeFile("etc/passwd", "a:b\n"));
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  EXPECT_EQ(menu.readThrough(kPrompt),
            "Password menu not available: cannot parse /etc/passwd: Integer::parseInt: null\n" +
                screenWithoutPasswordItem());
  // The network and SNMP menus open and lead back.
  menu.type("1\n");
  EXPECT_NE(menu.readThrough(kPrompt).find("Network Configuration"), std::string::npos);
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "0\n" + screenWithoutPasswordItem());
  menu.type("4\n");
  EXPECT_NE(menu.readThrough(kPrompt).find("SNMP Configuration"), std::string::npos);
  menu.type("x\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "x\n" + screenWithoutPasswordItem());
  exitFromMainMenu(menu);
  EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), kBlankByte) << "a clean end";
}

TEST(MenuSession, AHiddenWordFromMenuConfThatIsAMenuCommandIsRefusedForTheDefault) {
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ::mkdir(unit.file("etc/menu").c_str(), 0755);
  ASSERT_TRUE(unit.writeFile("etc/menu/menu.conf", "test_mode_word=1\n"));
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  EXPECT_EQ(menu.readThrough(kPrompt),
            "/etc/menu/menu.conf: test_mode_word=1 is a menu command; the default is used\n" +
                kMainScreen);
  menu.type("1\n");
  EXPECT_NE(menu.readThrough(kPrompt).find("Network Configuration"), std::string::npos);
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "0\n" + kMainScreen);
  menu.type("qorlvink\n");
  EXPECT_NE(menu.readThrough(kPrompt).find("Test Mode Menu"), std::string::npos);
  menu.type("0\n");
  EXPECT_EQ(menu.readThrough(kPrompt), "0\n" + kMainScreen);
  exitFromMainMenu(menu);
}

TEST(MenuSingleInstance, ASecondInstanceIsRefusedWhileOneRuns) {
  MenuUnit unit;
  MenuTerminal first(unit.folder());
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.waitFor(kPrompt));

  MenuTerminal second(unit.folder());
  ASSERT_TRUE(second.start());
  EXPECT_EQ(second.waitForExit(), 0);
  EXPECT_EQ(second.readRest(), kAnotherInstance);

  EXPECT_EQ(unit.readFile(kPidFile), pidLine(first));
  exitFromMainMenu(first);
  EXPECT_FALSE(unit.exists(kPidFile));
}

TEST(MenuSingleInstance, LeftoversOfEarlierSessionsLockNobodyOut) {
  // A reaped child's process id is one no process has.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const struct {
    const char* name;
    std::string text;
  } leftovers[] = {{"empty", ""},
                   {"not a number", "menu\n"},
                   {"a process that ended", std::to_string(child) + "\n"},
                   {"a live process of another kind", std::to_string(::getpid()) + "\n"}};
  for (const auto& leftover : leftovers) {
    MenuUnit unit;
    ASSERT_TRUE(unit.prepare());
    ASSERT_TRUE(unit.writeFile(kPidFile, leftover.text));
    MenuTerminal menu(unit.folder());
    ASSERT_TRUE(menu.start());
    EXPECT_EQ(menu.readThrough(kPrompt), kMainScreen) << leftover.name;
    EXPECT_EQ(unit.readFile(kPidFile), pidLine(menu)) << leftover.name;
    exitFromMainMenu(menu);
  }
}

TEST(MenuSingleInstance, AHeldLockRefusesEveryStart) {
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_TRUE(unit.writeFile(kPidFile, "4242\n"));
  const int holder = ::open(unit.file(kPidFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  for (int start = 0; start < 2; ++start) {
    MenuTerminal menu(unit.folder());
    ASSERT_TRUE(menu.start());
    EXPECT_EQ(menu.waitForExit(), 0);
    EXPECT_EQ(menu.readRest(), kAnotherInstance);
  }
  EXPECT_EQ(unit.readFile(kPidFile), "4242\n");
  ::close(holder);
}

TEST(MenuSingleInstance, OfInstancesStartingTogetherExactlyOneRuns) {
  constexpr int kInstances = 4;
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  std::vector<std::unique_ptr<MenuTerminal>> menus;
  for (int i = 0; i < kInstances; ++i)
    menus.push_back(std::make_unique<MenuTerminal>(unit.folder()));
  for (auto& menu : menus) ASSERT_TRUE(menu->start());

  // Each either reaches its main menu or ends; none may do both.
  MenuTerminal* running = nullptr;
  int refused = 0;
  std::vector<MenuTerminal*> undecided;
  for (auto& menu : menus) undecided.push_back(menu.get());
  for (int round = 0; !undecided.empty() && round < 500; ++round) {
    MenuTerminal* menu = undecided[round % undecided.size()];
    if (const std::optional<int> status = menu->waitForExit(0)) {
      EXPECT_EQ(*status, 0);
      EXPECT_EQ(menu->readRest(), kAnotherInstance);
      ++refused;
    } else if (menu->waitFor(kPrompt, 20)) {
      EXPECT_EQ(running, nullptr) << "two instances run";
      running = menu;
    } else {
      continue;
    }
    undecided.erase(std::find(undecided.begin(), undecided.end(), menu));
  }
  EXPECT_EQ(refused, kInstances - 1);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->readThrough(kPrompt), kMainScreen);
  EXPECT_EQ(unit.readFile(kPidFile), pidLine(*running));
  exitFromMainMenu(*running);
}

// A session ended by a library exception: its report, the recovery flag,
// no pid file left.
void expectEndedByFailure(MenuTerminal& menu, const MenuUnit& unit, const std::string& failure) {
  EXPECT_EQ(menu.waitForExit(), 0);
  EXPECT_EQ(menu.readRest(), "\nThe system does not respond. Please retry later. " + failure +
                                 "\neepromRecovery was successful\n");
  EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), 1);
  EXPECT_FALSE(unit.exists(kPidFile));
}

TEST(MenuSessionEnd, EndOfInputReportsItWritesTheRecoveryFlagAndCleansUp) {
  MenuUnit unit;
  MenuTerminal menu(unit.folder());
  ASSERT_TRUE(menu.start());
  ASSERT_TRUE(menu.waitFor(kPrompt));
  menu.readRest();

  menu.type("\x04");  // Ctrl-D on an empty line
  expectEndedByFailure(menu, unit, "IoException {FileInputStream::read}");
  EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));
}

TEST(MenuSessionEnd, StandardInputThatIsNoTerminalEndsTheSession) {
  MenuUnit unit;
  MenuTerminal::Options options;
  options.terminalInput = false;
  MenuTerminal menu(unit.folder(), options);
  ASSERT_TRUE(menu.start());
  expectEndedByFailure(menu, unit, "IoException {TextMenu::saveTermIoSettings}");
}

TEST(MenuSessionEnd, SignalsPutTheTerminalBackAndRemoveThePidFile) {
  const struct {
    int signalNumber;
    const char* keys;  // typed on the terminal; nullptr: sent by kill
  } endings[] = {{SIGINT, "\x03"}, {SIGQUIT, "\x1c"}, {SIGTERM, nullptr}, {SIGHUP, nullptr}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(::strsignal(ending.signalNumber));
    MenuUnit unit;
    MenuTerminal menu(unit.folder());
    ASSERT_TRUE(menu.start());
    ASSERT_TRUE(menu.waitFor(kPrompt));
    // At the key wait the echo is off.
    menu.type("\n");
    ASSERT_TRUE(menu.waitForSettings(echoOff));

    if (ending.keys) {
      menu.type(ending.keys);
    } else {
      ASSERT_TRUE(menu.signal(ending.signalNumber));
    }
    const std::optional<int> status = menu.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), ending.signalNumber);
    EXPECT_TRUE(MenuTerminal::sameSettings(menu.settings(), menu.initialSettings()));
    EXPECT_FALSE(unit.exists(kPidFile));
    EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), kBlankByte);
  }
}

// A start refused for want of root rights: one line, nothing written.
void expectRefusedWithoutRootRights(MenuTerminal& menu, const MenuUnit& unit) {
  EXPECT_EQ(menu.waitForExit(), 0);
  EXPECT_EQ(menu.readRest(), kNoRootRights);
  EXPECT_FALSE(unit.exists(kPidFile));
  EXPECT_EQ(unit.eepromByte(MenuUnit::kRecoveryFlag), kBlankByte);
}

// A copy of the menu program in `folder`, opened to every user: the build
// may lie in a folder another user cannot enter. "" on failure.
std::string menuCopyIn(const MenuUnit& folder) {
  std::string program = folder.file("menu");
  {
    std::ifstream in(MENU_BIN, std::ios::binary);
    std::ofstream out(program, std::ios::binary);
    if (!(out << in.rdbuf())) return "";
  }
  if (::chmod(program.c_str(), 0755) != 0 || ::chmod(folder.folder().c_str(), 0755) != 0) return "";
  return program;
}

TEST(MenuRights, WithoutRootRightsTheMenuSaysItsImageIsMalformed) {
  MenuUnit programFolder(MenuUnit::kWithoutMainApp);
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_EQ(::chmod(unit.folder().c_str(), 0755), 0);
  MenuTerminal::Options options;
  options.program = menuCopyIn(programFolder);
  ASSERT_FALSE(options.program.empty());
  options.user = kNobody;
  MenuTerminal menu(unit.folder(), options);
  ASSERT_TRUE(menu.start());
  expectRefusedWithoutRootRights(menu, unit);
}

// Why a start with raised privileges cannot be tried here without a risk
// to the machine, or "" when it can: the program then uses the machine's
// own /var/run, which must refuse its user.
std::string whyRaisedPrivilegesCannotBeTried(const std::string& folder) {
  if (::geteuid() != 0) return "the test needs root to make a set-user-ID program";
  struct statvfs fileSystem {};
  if (::statvfs(folder.c_str(), &fileSystem) != 0 || (fileSystem.f_flag & ST_NOSUID))
    return "the temporary folder ignores set-user-ID bits";
  for (const char* path : {"/var/run", "/var/run/menu.pid"}) {
    struct stat info {};
    if (::stat(path, &info) != 0) continue;
    if ((info.st_mode & S_IWOTH) || info.st_uid == kNobody || info.st_gid == kNobody)
      return std::string(path) + " could be changed by user " + std::to_string(kNobody);
  }
  return "";
}

TEST(MenuRights, RaisedPrivilegesIgnoreMatrixRoot) {
  MenuUnit programFolder;
  const std::string skip = whyRaisedPrivilegesCannotBeTried(programFolder.folder());
  if (!skip.empty()) GTEST_SKIP() << skip;
  // A copy of the program, set-user-ID to an ordinary user.
  const std::string program = menuCopyIn(programFolder);
  ASSERT_FALSE(program.empty());
  ASSERT_EQ(::chown(program.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(program.c_str(), 04755), 0);
  // A unit where that user could run the menu, had it taken the root.
  MenuUnit unit;
  ASSERT_TRUE(unit.prepare());
  ASSERT_EQ(::chmod(unit.folder().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(unit.file("var/run").c_str(), 01777), 0);

  MenuTerminal::Options options;
  options.program = program;
  MenuTerminal menu(unit.folder(), options);
  ASSERT_TRUE(menu.start());
  expectRefusedWithoutRootRights(menu, unit);
}

}  // namespace
}  // namespace menu_startup_test
