// The unit's own environment, on calls that are harmless on this machine:
// paths as they are and programs through PATH (sh, true).
#include "platform/RealEnv.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// Takes one file through its whole life in a fresh folder. The order matters: rmdir accepts only
// an empty directory, so the file goes before "d", and "d" before the folder.
TEST(RealEnv, FileCallsUseThePathsAsGiven) {
  RealEnv env;
  char pattern[] = "/tmp/realenv-XXXXXX";
  // mkdtemp replaces the X characters in the array itself, so the name is copied only after this
  // call.
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ASSERT_EQ(env.mkdir(folder + "/d", 0700), 0);
  const int fd = env.open(folder + "/d/a", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  struct stat info {};
  EXPECT_EQ(env.fstat(fd, info), 0);
  // F_GETFL can report further flags, so only the access mode bits are compared.
  EXPECT_EQ(env.fcntl(fd, F_GETFL, 0) & O_ACCMODE, O_WRONLY);
  EXPECT_EQ(env.close(fd), 0);
  EXPECT_EQ(env.rename(folder + "/d/a", folder + "/d/b"), 0);
  DIR* dir = env.opendir(folder + "/d");
  ASSERT_NE(dir, nullptr);
  int names = 0;
  bool sawB = false;
  while (const char* name = env.readdir(dir)) {
    ++names;
    sawB = sawB || std::string(name) == "b";
  }
  EXPECT_EQ(env.closedir(dir), 0);
  EXPECT_EQ(names, 3);  // ".", "..", "b"
  EXPECT_TRUE(sawB);
  EXPECT_EQ(env.stat(folder + "/d/b", info), 0);
  EXPECT_EQ(env.unlink(folder + "/d/b"), 0);
  EXPECT_EQ(env.rmdir(folder + "/d"), 0);
  EXPECT_EQ(env.rmdir(folder), 0);
  EXPECT_EQ(env.stat(folder, info), -1);
  EXPECT_EQ(errno, ENOENT);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(env.currentDirectory(), cwd);
}

TEST(RealEnv, CommandsGiveExitStatusAndOutputWithoutAShell) {
  RealEnv env;
  std::string output;
  // After -c and the script, sh takes the next argument as $0, so the second "sh" fills that place
  // and "a; reboot" becomes $1. A command line joined and parsed by a shell would split it at the
  // semicolon.
  EXPECT_EQ(env.runCommand({"sh", "-c", "echo \"$1\"; exit 3", "sh", "a; reboot"}, 5000, &output),
            3);
  EXPECT_EQ(output, "a; reboot\n");  // an argument stays one argument
  EXPECT_EQ(env.runCommand({"true"}, -1), 0);
  // 127 is the status shells use for a program that cannot be found; -1 below is a call refused
  // before anything is started.
  EXPECT_EQ(env.runCommand({"/nonexistent/program"}, 5000), 127);
  EXPECT_EQ(env.runCommand({}, 5000), -1);
}

TEST(RealEnv, ACommandWithAClearedEnvironmentGetsOnlyAFixedPath) {
  RealEnv env;
  ASSERT_EQ(::setenv("REAL_ENV_TEST_MARK", "x", 1), 0);
  // ${NAME-unset} prints "unset" only when the variable does not exist, so an empty value would
  // still be told apart.
  const std::vector<std::string> show = {"sh", "-c", "echo \"${REAL_ENV_TEST_MARK-unset}|$PATH\""};
  std::string inherited, cleared;
  EXPECT_EQ(env.runCommand(show, 5000, &inherited), 0);
  EXPECT_EQ(env.runCommand(show, 5000, &cleared, Env::CommandEnvironment::kCleared), 0);
  ::unsetenv("REAL_ENV_TEST_MARK");
  // Only the start is compared, because the inherited PATH differs between machines.
  EXPECT_EQ(inherited.substr(0, 2), "x|");
  EXPECT_EQ(cleared, "unset|/usr/sbin:/usr/bin:/sbin:/bin\n");
}

// The child would sleep for 5 s; returning in under 4 s shows that the 100 ms limit ended the
// wait, with ample room for a slow machine.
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
  // The newlines on both sides make this match a whole line, so 50 is not found inside 150.
  EXPECT_EQ(output.find("\n" + std::to_string(leaked) + "\n"), std::string::npos) << output;
  ::close(leaked);
}

TEST(RealEnv, DatagramsGoBetweenLoopbackSockets) {
  RealEnv env;
  constexpr uint32_t kLoopback = 0x7F000001;
  const int udp = env.protocolNumber("udp");
  EXPECT_EQ(udp, 17);
  EXPECT_EQ(env.protocolNumber("no-such-protocol"), -1);
  const int receiver = env.datagramSocket(udp);
  const int sender = env.datagramSocket(udp);
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  EXPECT_NE(env.fcntl(receiver, F_GETFD, 0) & FD_CLOEXEC, 0);
  // Port 0 lets the kernel choose a free port, which socketName then reports.
  ASSERT_EQ(env.bindSocket(receiver, {kLoopback, 0}), 0);
  SocketAddress bound;
  ASSERT_EQ(env.socketName(receiver, bound), 0);
  EXPECT_EQ(bound.address, kLoopback);
  EXPECT_NE(bound.port, 0);

  EXPECT_EQ(env.waitReadable(receiver, 20), 0);  // nothing sent yet
  EXPECT_EQ(env.sendDatagram(sender, "hello", 5, &bound), 5);
  ASSERT_EQ(env.waitReadable(receiver, 5000), 1);
  char bytes[8] = {};
  SocketAddress from;
  EXPECT_EQ(env.receiveDatagram(receiver, bytes, 3, &from), 3);  // the rest is dropped
  EXPECT_EQ(std::string(bytes, 3), "hel");
  SocketAddress senderName;
  // The first send gave the unbound sender a port. Its own address may still be the wildcard, so
  // only the port is compared with this name.
  ASSERT_EQ(env.socketName(sender, senderName), 0);
  EXPECT_EQ(from.address, kLoopback);
  EXPECT_EQ(from.port, senderName.port);

  // Connecting sets the default destination, so the next send passes no address.
  ASSERT_EQ(env.connectSocket(sender, bound), 0);
  EXPECT_EQ(env.sendDatagram(sender, "on", 2, nullptr), 2);
  ASSERT_EQ(env.waitReadable(receiver, 5000), 1);
  // Getting "on" and not "lo" shows that the unread end of "hello" did not stay queued.
  EXPECT_EQ(env.receiveDatagram(receiver, bytes, sizeof bytes, nullptr), 2);
  EXPECT_EQ(std::string(bytes, 2), "on");
  env.close(sender);
  env.close(receiver);
  // The descriptor is closed by now, so the kernel answers EBADF.
  EXPECT_EQ(env.bindSocket(receiver, {kLoopback, 0}), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace platform
