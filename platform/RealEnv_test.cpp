// The unit's own environment, on calls that are harmless on this machine:
// paths as they are and programs through PATH (sh, true).
#include "platform/RealEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/ScaledClock.h"

namespace platform {
namespace {

TEST(RealEnv, PathsAreTheUnitsOwn) {
  RealEnv env;
  EXPECT_FALSE(env.isSimulated());
  EXPECT_EQ(env.path("/dev/fl"), "/dev/fl");
  EXPECT_DOUBLE_EQ(env.timeScale(), 1.0);
  EXPECT_EQ(env.realMicros(150), 150000u);
}

TEST(RealEnv, CommandsGiveExitStatusAndOutputWithoutAShell) {
  RealEnv env;
  std::string output;
  EXPECT_EQ(env.runCommand({"sh", "-c", "echo \"$1\"; exit 3", "sh", "a; reboot"}, 5000, &output),
            3);
  EXPECT_EQ(output, "a; reboot\n");  // an argument stays one argument
  EXPECT_EQ(env.runCommand({"true"}, -1), 0);
  EXPECT_EQ(env.runCommand({"/nonexistent/program"}, 5000), 127);
  EXPECT_EQ(env.runCommand({}, 5000), -1);
}

TEST(RealEnv, CommandOverItsTimeLimitIsKilled) {
  RealEnv env;
  const uint64_t start = ScaledClock::realNowMicros();
  EXPECT_EQ(env.runCommand({"sh", "-c", "sleep 5"}, 100), -1);
  EXPECT_LT(ScaledClock::realNowMicros() - start, 4000000u);
}

TEST(RealEnv, ChildrenKeepNoDescriptorAboveTwo) {
  RealEnv env;
  // Well above the descriptors the shell opens itself; no close-on-exec.
  const int leaked = ::fcntl(1, F_DUPFD, 50);
  ASSERT_GT(leaked, 2);
  std::string output;
  ASSERT_EQ(env.runCommand({"sh", "-c", "for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done"}, 5000,
                           &output),
            0);
  EXPECT_EQ(output.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << output;
  ::close(leaked);
}

}  // namespace
}  // namespace platform
