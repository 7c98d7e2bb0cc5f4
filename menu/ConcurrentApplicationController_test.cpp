// The single-instance guard on a simulated unit: the pid file's text, its
// removal, refusal exactly while another holder has the lock, leftovers
// that lock nobody out, a file replaced meanwhile left alone, refused
// permission, and a failed write leaving no temporary file behind.
#include "menu/ConcurrentApplicationController.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/Unprivileged.h"
#include "platform/TestUnit.h"

namespace concurrent_application_controller_test {
namespace {

using classlib::IoException;
using classlib::SecurityException;
using classlib::testsupport::asUnprivilegedUser;
using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

// Without a leading slash, since the paths given to unit_ are relative to its folder; the
// controller itself names the same file "/var/run/menu.pid".
const char kPidFile[] = "var/run/menu.pid";

// Asks for the process id on each call, so in a forked child it gives the child's line and not the
// parent's.
std::string ownPidLine() { return std::to_string(::getpid()) + "\n"; }

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Names come in whatever order the directory gives them, so the comparisons below expect one entry
// at most. A folder that cannot be opened looks like an empty one.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // 64-bit entries: a 32-bit test reads 64-bit file systems too.
  for (const dirent64* entry; dir && (entry = ::readdir64(dir)) != nullptr;) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (dir) ::closedir(dir);
  return names;
}

// A process id that no process has: a child's, once reaped.
pid_t deadPid() {
  const pid_t child = ::fork();
  // _exit() skips the exit handlers and stream buffers inherited from the test process. The id
  // stays taken by the ended child until waitpid() has reaped it.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class ConcurrentApplicationControllerTest : public ::testing::Test {
 protected:
  // The held lock belongs to the process, not to the fixture, so it would carry over into the next
  // test. This runs while unit_ still exists, and does nothing when the test has already checked
  // out.
  void TearDown() override { ConcurrentApplicationController::checkOut(); }

  platform::TestUnit unit_;
};

TEST_F(ConcurrentApplicationControllerTest, CheckInWritesTheProcessIdAndCheckOutRemovesIt) {
  ConcurrentApplicationController::checkIn("menu");
  EXPECT_EQ(unit_.readFile(kPidFile), ownPidLine());
  EXPECT_EQ(entriesOf(unit_.file("var/run")), std::vector<std::string>{"menu.pid"});

  ConcurrentApplicationController::checkOut();
  EXPECT_EQ(entriesOf(unit_.file("var/run")), std::vector<std::string>{});
  ConcurrentApplicationController::checkOut();  // nothing held: nothing to do
}

TEST_F(ConcurrentApplicationControllerTest, TheEndOfTheProcessChecksOut) {
  const pid_t child = ::fork();
  if (child == 0) {
    ConcurrentApplicationController::checkIn("menu");
    // std::exit() runs the exit handlers, which are the subject here. It does not destroy the
    // fixture, so the parent can still look into the unit's folder. The comparison travels as the
    // exit code because expectations failing in the child would not count in the parent.
    std::exit(unit_.readFile(kPidFile) == ownPidLine() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::ifstream(unit_.file(kPidFile)).is_open());
}

TEST_F(ConcurrentApplicationControllerTest, TheProgramNameCountsByItsLastElement) {
  EXPECT_EQ(
      bytesOf(
          ConcurrentApplicationController::getPidFile(classlib::File("/usr/bin/menu")).getPath()),
      "/var/run/menu.pid");
  ConcurrentApplicationController::checkIn("/usr/bin/menu");
  EXPECT_EQ(unit_.readFile(kPidFile), ownPidLine());
}

TEST_F(ConcurrentApplicationControllerTest, RefusesExactlyWhileAnotherHolderHasTheLock) {
  writeFile(unit_.file(kPidFile), "4242\n");
  // flock() locks belong to the open file description, so this second opening conflicts with the
  // controller's own just as another process would.
  const int holder = ::open(unit_.file(kPidFile).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  EXPECT_TRUE(
      throwsExactly<SecurityException>([] { ConcurrentApplicationController::checkIn("menu"); },
                                       "ConcurrentApplicationController::checkIn"));
  EXPECT_EQ(unit_.readFile(kPidFile), "4242\n");

  ::close(holder);
  // Closing the holder's only descriptor released its lock; the "4242" still in the file does not
  // matter.
  ConcurrentApplicationController::checkIn("menu");
  EXPECT_EQ(unit_.readFile(kPidFile), ownPidLine());
}

TEST_F(ConcurrentApplicationControllerTest, LeftoverFilesLockNobodyOut) {
  for (const std::string& leftover :
       {std::string(), std::string("not a number"), std::to_string(deadPid()) + "\n",
        std::string("1\n") /* a live process, but no lock */}) {
    writeFile(unit_.file(kPidFile), leftover);
    ConcurrentApplicationController::checkIn("menu");
    EXPECT_EQ(unit_.readFile(kPidFile), ownPidLine()) << "over \"" << leftover << "\"";
    // Gives the lock up, so that each leftover meets a check-in starting from nothing.
    ConcurrentApplicationController::checkOut();
  }
}

TEST_F(ConcurrentApplicationControllerTest, CheckOutLeavesAFileThatReplacedItsOwn) {
  ConcurrentApplicationController::checkIn("menu");
  writeFile(unit_.file("var/run/other"), "77\n");
  // The name now leads to a different file, so the surviving "77" shows that the removal goes by
  // the file's identity and not by its name alone.
  ASSERT_EQ(::rename(unit_.file("var/run/other").c_str(), unit_.file(kPidFile).c_str()), 0);

  ConcurrentApplicationController::checkOut();
  EXPECT_EQ(unit_.readFile(kPidFile), "77\n");
}

TEST_F(ConcurrentApplicationControllerTest, RefusedPermissionIsASecurityException) {
  // With 0755 other users may enter and list the unit's folder but not write in it.
  ASSERT_EQ(::chmod(unit_.folder().c_str(), 0755), 0);
  EXPECT_TRUE(asUnprivilegedUser([] {
    return throwsExactly<SecurityException>(
        [] { ConcurrentApplicationController::checkIn("menu"); },
        "ConcurrentApplicationController::checkIn: open");
  }));
}

TEST_F(ConcurrentApplicationControllerTest, AFailedWriteLeavesNoTemporaryFile) {
  unit_.faults().add({platform::FaultOp::Write, "/var/run/menu.pid." + std::to_string(::getpid()),
                      0, 0, 1, ENOSPC});
  EXPECT_TRUE(throwsExactly<IoException>([] { ConcurrentApplicationController::checkIn("menu"); },
                                         "ConcurrentApplicationController::writePid: write"));
  // Check-in had already created and locked the pid file before the temporary one was written, so
  // it stays behind, empty.
  EXPECT_EQ(entriesOf(unit_.file("var/run")), std::vector<std::string>{"menu.pid"});
  EXPECT_EQ(unit_.readFile(kPidFile), "");

  // This would be refused if the failed check-in still held its lock.
  ConcurrentApplicationController::checkIn("menu");
  EXPECT_EQ(unit_.readFile(kPidFile), ownPidLine());
}

}  // namespace
}  // namespace concurrent_application_controller_test
