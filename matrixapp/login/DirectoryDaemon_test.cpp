// Stopping the directory daemon: only a process the pid file names and the
// system calls "dirgated" is signalled.
#include "matrixapp/login/DirectoryDaemon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/TestUnit.h"

namespace directory_daemon_test {
namespace {

TEST(DirectoryDaemon, AStalePidFileNeverStopsAnotherProgram) {
  platform::TestUnit unit;
  EXPECT_EQ(DirectoryDaemon::readPidFile(), -1);
  EXPECT_FALSE(DirectoryDaemon::stop());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  std::ofstream(unit.file("tmp/dirgate.pid")) << child << "\n";
  EXPECT_EQ(DirectoryDaemon::readPidFile(), child);
  EXPECT_FALSE(DirectoryDaemon::stop());
  EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // still running
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  for (const char* text : {"", "x12", "99999999999\n"}) {
    std::ofstream(unit.file("tmp/dirgate.pid")) << text;
    EXPECT_EQ(DirectoryDaemon::readPidFile(), -1) << text;
  }
}

}  // namespace
}  // namespace directory_daemon_test
