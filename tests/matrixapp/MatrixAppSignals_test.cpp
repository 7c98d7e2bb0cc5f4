// matrixapp's signal handling as a process: SIGUSR1 re-reads the debug
// switches, SIGSEGV counts a crash and asks for a reboot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace {

using namespace eeprom;
constexpr size_t kEventsSwitch = 28;

TEST(MatrixAppSignals, Sigusr1ReReadsTheDebugSwitchesStoredMeanwhile) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  EXPECT_EQ(app.output().find("Debug Current switches are :"), std::string::npos);

  ASSERT_TRUE(app.writeEeprom(kDebugBlock, {kDebugMarker}));
  ASSERT_TRUE(app.writeEeprom(kDebugBlock + kEventsSwitch, {1}));
  ASSERT_TRUE(app.signal(SIGUSR1));
  EXPECT_TRUE(app.waitForOutput("Debug Current switches are :EVENTS \n")) << app.output();
  const std::string out = app.output();
  EXPECT_NE(
      out.find("debugSignalHandler() - Signal num 10 caught for PID: " + std::to_string(app.pid())),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("ZorApp::debugSignalHandler() - Re-reading debug switches"),
            std::string::npos);
  EXPECT_TRUE(app.powerLedOn()) << "the program runs on";
}

// The state letter of /proc/<pid>/stat for the process or one of its threads.
char procState(const std::string& statFile) {
  std::ifstream in(statFile);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');  // the name may hold blanks
  return end != std::string::npos && end + 2 < text.size() ? text[end + 2] : '?';
}

// Watchers (ps, supervisors) read the main thread: once up, it is still there
// and not a zombie.
TEST(MatrixAppSignals, TheMainThreadStaysAliveAfterStartUp) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  const std::string pid = std::to_string(app.pid());
  const char state = procState("/proc/" + pid + "/task/" + pid + "/stat");
  EXPECT_NE(state, 'Z');
  EXPECT_NE(state, '?') << "the main thread has ended";
  ASSERT_TRUE(app.signal(SIGUSR1));  // a handled signal does not end the wait
  EXPECT_TRUE(app.waitForOutput("Signal num 10 caught")) << app.output();
  EXPECT_NE(procState("/proc/" + pid + "/task/" + pid + "/stat"), '?');
}

TEST(MatrixAppSignals, SegmentationFaultCountsACrashAndRequestsAReboot) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(kCrashCounter, {3}));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();

  ASSERT_TRUE(app.signal(SIGSEGV));
  std::optional<int> status = app.waitForExit(5000);
  ASSERT_TRUE(status.has_value()) << "still running after SIGSEGV";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(app.readEeprom(kCrashCounter, 1), Bytes{4});
  EXPECT_NE(app.readFile("var/log/commands.log").find("\nreboot\n"), std::string::npos)
      << app.readFile("var/log/commands.log");
  EXPECT_NE(app.output().find("debugSignalHandler() - Signal num 11 caught for PID: "),
            std::string::npos)
      << app.output();
}

}  // namespace
}  // namespace e2e
