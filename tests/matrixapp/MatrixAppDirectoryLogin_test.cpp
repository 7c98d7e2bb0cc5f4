// Directory logins end to end: a real matrixapp on a simulated unit runs the
// real dirgatec, which starts the real dirgated, against a private slapd on
// loopback. The daemon started for the unit is stopped at the end.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dirgate/testsupport/SharedDirectoryTest.h"
#include "tests/matrixapp/MatrixAppLoginUnit.h"

namespace e2e {
namespace directory_login_test {
namespace {

// Slow enough for the client's wait for a new daemon (unit seconds).
constexpr const char* kTimeScale = "0.25";

// The port of an "ldap://127.0.0.1:<port>" address.
uint16_t portOf(const std::string& url) {
  return static_cast<uint16_t>(std::atoi(url.substr(url.rfind(':') + 1).c_str()));
}

bool runsFor(pid_t pid, const std::string& folder) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  if (!std::getline(comm, name) || name != "dirgated") return false;
  std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  for (std::string entry; std::getline(environ, entry, '\0');)
    if (entry == "MATRIX_ROOT=" + folder) return true;
  return false;
}

// The directory daemons started for the unit in `folder`.
std::vector<pid_t> unitDaemons(const std::string& folder) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  for (dirent* e = proc ? ::readdir(proc) : nullptr; e; e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid > 1 && runsFor(pid, folder)) found.push_back(pid);
  }
  if (proc) ::closedir(proc);
  return found;
}

// A unit whose /usr/bin holds the real directory programs.
class DirectoryUnit : public LoginUnit {
 public:
  DirectoryUnit() : LoginUnit(kTimeScale) {
    for (const char* folder : {"usr", "usr/bin", "tmp"}) ::mkdir(app().file(folder).c_str(), 0755);
    ::symlink(DIRGATEC_BIN, app().file("usr/bin/dirgatec").c_str());
    ::symlink(DIRGATED_BIN, app().file("usr/bin/dirgated").c_str());
  }
  ~DirectoryUnit() {
    for (int round = 0; round < 100; ++round) {
      const std::vector<pid_t> daemons = unitDaemons(app().folder());
      if (daemons.empty()) break;
      for (pid_t pid : daemons) ::kill(pid, round < 50 ? SIGTERM : SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

DirectorySearch testSearch() {
  DirectorySearch search;
  search.dn = TestDirectory::kSearchDn;
  search.password = TestDirectory::kSearchPass;
  search.base = TestDirectory::kBase;
  search.uidMask = TestDirectory::kUidMask;
  return search;
}

class MatrixAppDirectoryLogin : public SharedDirectoryTest {};

TEST_F(MatrixAppDirectoryLogin, ADirectoryUserLogsInThroughTheRealClientAndDaemon) {
  DirectoryUnit unit;
  unit.storeDirectorySettings(kDirectoryOnly, "127.0.0.1", portOf(directory_->urlA()),
                              testSearch());
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("alice", "alice-pw"), kOkUserDirectory) << unit.app().output();
  EXPECT_EQ(unit.login("alice", "wrong-pw"), kFailAccess);
  EXPECT_EQ(unit.login("nobody", "alice-pw"), kFailAccess);
  EXPECT_EQ(unit.login("admin", kDefaultAdminPassword), kOkAdmin);
  const std::string commands = unit.app().readFile("var/log/commands.log");
  EXPECT_NE(commands.find("--user=alice --pass=**** "), std::string::npos) << commands;
  EXPECT_EQ(commands.find("alice-pw"), std::string::npos) << commands;
  EXPECT_EQ(commands.find(TestDirectory::kSearchPass), std::string::npos) << commands;
}

TEST_F(MatrixAppDirectoryLogin, TheAdministratorLogsInLocallyWhileTheDirectoryIsDown) {
  DirectoryUnit unit;
  unit.storeDirectorySettings(kDirectoryFirst, "127.0.0.1", portOf(directory_->downUrl()),
                              testSearch());
  ASSERT_TRUE(unit.bringUp()) << unit.app().output();
  EXPECT_EQ(unit.login("admin", kDefaultAdminPassword), kOkAdmin);
  EXPECT_EQ(unit.app().readFile("var/log/commands.log").find("dirgatec"), std::string::npos);
}

}  // namespace
}  // namespace directory_login_test
}  // namespace e2e
