// matrixapp's start-up on a fresh simulated unit: identity, flash tables,
// the order of its device requests, a unit without FPGA, SNMP agent and the
// start-up banner.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace {

using namespace eeprom;
constexpr size_t kUserTable = 0x600000;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0xAB, 0xCD, 0x20, 0x10};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines of var/state/... or var/log/... with their order, searched
// forward from a position.
class Log {
 public:
  explicit Log(const std::string& text) : lines_(lines(text)) {}

  // Index of the first line at or after `from` containing `part`; -1 when none.
  int find(const std::string& part, int from = 0) const {
    for (int i = std::max(from, 0); i < static_cast<int>(lines_.size()); ++i) {
      if (contains(lines_[i], part)) return i;
    }
    return -1;
  }
  int count(const std::string& part, int from, int to) const {
    int n = 0;
    for (int i = from; i < to; ++i) n += contains(lines_[i], part) ? 1 : 0;
    return n;
  }
  int count(const std::string& part) const { return count(part, 0, size()); }
  int size() const { return static_cast<int>(lines_.size()); }
  // Milliseconds since midnight of the line's time stamp "YYYY-MM-DD hh:mm:ss.mmm".
  long timeMs(int index) const {
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(lines_[index].c_str(), "%*d-%*d-%*d %d:%d:%d.%d", &h, &m, &s, &ms);
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
  }

 private:
  std::vector<std::string> lines_;
};

TEST(MatrixAppStartup, BlankEepromWithOnlyAUidGetsItsNameAClearedDebugBlockAndTheAdministrator) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(kUid, kUnitUid));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();

  Bytes name(kNameSize, 0x00);
  const std::string hex = "011A0E00ABCD";
  for (size_t i = 0; i < hex.size(); ++i) name[2 * i + 1] = static_cast<uint8_t>(hex[i]);
  EXPECT_EQ(app.readEeprom(kName, kNameSize), name);
  EXPECT_EQ(app.readEeprom(kDebugBlock, kDebugBlockSize), Bytes(kDebugBlockSize, 0x00));
  EXPECT_EQ(app.readEeprom(kUid, 8), kUnitUid);

  // The administrator, priority 15, is the first record of the user table.
  const Bytes user = app.readFlash(kUserTable, 63);
  ASSERT_EQ(user.size(), 63u);
  EXPECT_EQ(Bytes(user.begin(), user.begin() + 13),
            (Bytes{0x01, 0x00, 0x00, 'a', 0x00, 'd', 0x00, 'm', 0x00, 'i', 0x00, 'n', 0x00}));
  EXPECT_EQ(user[62], 15);

  // No switch set: nothing on stdout; no SNMP agent on a blank EEPROM.
  EXPECT_EQ(app.output(), "");
  const std::string commands = app.readFile("var/log/commands.log");
  EXPECT_TRUE(contains(commands, "date")) << commands;
  EXPECT_FALSE(contains(commands, "snmpd")) << commands;
}

TEST(MatrixAppStartup, DevicesAreBroughtUpInOrder) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  // The LED state file is written before the request's log line.
  const std::string powerOn = "/dev/led set index=32 value=2 -> 0";
  ASSERT_TRUE(MatrixAppProcess::waitFor(
      [&] {
        const Log log(app.readFile("var/log/devices.log"));
        const int power = log.find(powerOn);
        return power >= 0 && log.find("/dev/led commit", power) > power;
      },
      MatrixAppProcess::kUpTimeoutMs));
  const Log log(app.readFile("var/log/devices.log"));

  const int off = log.find("/dev/zor all links off 0 -> 0");
  ASSERT_EQ(off, 0) << "links off is the first request";
  int at = off;
  for (int input = 0; input < 16; ++input) {
    at = log.find("/dev/ms remove cipSide=255 kivSide=" + std::to_string(input) + " ", at);
    ASSERT_GT(at, 0) << "station input " << input << " not removed in order";
  }
  const int lampOn = log.find("/dev/led commit", at);
  ASSERT_GT(lampOn, at);
  EXPECT_EQ(log.count("/dev/led set index=", at, lampOn), 32);
  EXPECT_EQ(log.count("value=1 -> 0", at, lampOn), 32) << "every port LED lit";
  const int lampClear = log.find("/dev/led clear", lampOn);
  ASSERT_GT(lampClear, lampOn);
  EXPECT_EQ(log.find("/dev/led commit", lampClear), lampClear + 1);
  // 2 s of unit time at the time scale 0.02; the log's stamps have milliseconds.
  EXPECT_GE(log.timeMs(lampClear) - log.timeMs(lampOn), 39);

  const int serverOn = log.find("/dev/zor server links on 1 -> 0", lampClear);
  ASSERT_GT(serverOn, lampClear);
  EXPECT_EQ(log.find("/dev/zor", lampClear), serverOn) << "no other link request between";
  const int allOn = log.find("/dev/zor all links on 1 -> 0", serverOn);
  ASSERT_GT(allOn, serverOn);
  const int power = log.find(powerOn, allOn);
  ASSERT_GT(power, allOn);
  EXPECT_GT(log.find("/dev/led commit", power), power);
  EXPECT_EQ(log.count("/dev/zor"), 3);
  EXPECT_TRUE(contains(app.readFile("var/state/leds"), "\n32 2\n"));
}

TEST(MatrixAppStartup, WithoutFpgaTheLinksStayOffAndThePortLedsBlink) {
  MatrixAppProcess app({{"fpga_loaded", "0"}});
  ASSERT_TRUE(app.start());
  // The 2 s lamp test, then a 4 s test every 8 s: four clears are three blinks.
  ASSERT_TRUE(MatrixAppProcess::waitFor(
      [&] { return Log(app.readFile("var/log/devices.log")).count("/dev/led clear") >= 4; },
      MatrixAppProcess::kUpTimeoutMs));
  const Log log(app.readFile("var/log/devices.log"));
  EXPECT_EQ(log.count("/dev/zor"), 1) << "only the links-off request";
  EXPECT_GE(log.count("/dev/fpga is loaded -> 0"), 1);
  EXPECT_EQ(log.count("value=2"), 0) << "the power LED stays off";
  // Each blink lights every port LED for 4 s of unit time.
  const int blink = log.find("/dev/led commit", log.find("/dev/fpga"));
  const int clear = log.find("/dev/led clear", blink);
  ASSERT_GT(blink, 0);
  ASSERT_GT(clear, blink);
  EXPECT_EQ(log.count("value=1 -> 0", log.find("/dev/fpga"), blink), 32);
  EXPECT_GE(log.timeMs(clear) - log.timeMs(blink), 79);
  EXPECT_FALSE(app.powerLedOn());
}

TEST(MatrixAppStartup, EnabledSnmpAgentIsStartedWithItsCommandLine) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(kSnmpState, {1}));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  EXPECT_TRUE(
      app.waitForFileText("var/log/commands.log", "./usr/bin/snmpd -C -Lo -c /etc/snmpd.conf\n"))
      << app.readFile("var/log/commands.log");
}

TEST(MatrixAppStartup, InitialisationSwitchDumpsTheOwnSystemInformationBlock) {
  MatrixAppProcess app;
  Bytes block(kDebugBlockSize, 0x00);
  block[0] = kDebugMarker;
  block[22] = 1;
  ASSERT_TRUE(app.writeEeprom(kDebugBlock, block));
  ASSERT_TRUE(app.writeEeprom(kUid, kUnitUid));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  const std::string out = app.output();
  EXPECT_TRUE(contains(out, "Debug Current switches are :INITIALIZATION \n")) << out;
  EXPECT_TRUE(contains(out, "Zor System Name : 011A0E00ABCD\n")) << out;
  EXPECT_TRUE(contains(out, "Zor System UID  : [0x01:0x1A:0x0E:00ABCD:0x20:0x10]\n")) << out;
  // 90 bytes on a sixteen-station unit.
  EXPECT_TRUE(contains(out, "###### Dumping 5A bytes #######\n")) << out;
  EXPECT_TRUE(contains(out, "Respawn count      ")) << out;
  // The switch stays stored.
  EXPECT_EQ(app.readEeprom(kDebugBlock, kDebugBlockSize), block);
}

// One matrixapp per unit folder: a second one on it ends at once naming the
// first; one on a folder of its own beside it finds the fixed ports taken
// and says which; once the first has ended its folder takes a new one.
TEST(MatrixAppStartup, OneMatrixAppPerUnitFolder) {
  MatrixAppProcess first;
  ASSERT_TRUE(first.writeEeprom(kUid, kUnitUid));
  ASSERT_TRUE(first.start());
  ASSERT_TRUE(first.waitUntilUp()) << first.output();

  MatrixAppProcess second;
  second.runOnUnitOf(first);
  ASSERT_TRUE(second.start());
  const std::optional<int> status = second.waitForExit(MatrixAppProcess::kUpTimeoutMs);
  ASSERT_TRUE(status.has_value()) << second.output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_EQ(second.output(), "matrixapp: the unit folder " + first.folder() +
                                 " is already in use by another matrixapp (pid " +
                                 std::to_string(first.pid()) + ")\n");
  EXPECT_EQ(::kill(first.pid(), 0), 0);

  MatrixAppProcess beside;
  Bytes block(kDebugBlockSize, 0x00);
  block[0] = kDebugMarker;
  block[1] = 1;  // critical errors
  ASSERT_TRUE(beside.writeEeprom(kDebugBlock, block));
  ASSERT_TRUE(beside.start());
  EXPECT_TRUE(beside.waitForOutput("Address already in use (port 9734)")) << beside.output();
  beside.stop();

  first.stop();
  MatrixAppProcess again;
  again.runOnUnitOf(first);
  ASSERT_TRUE(again.start());
  EXPECT_TRUE(again.waitUntilUp()) << again.output();
}

// A unit folder on a disk too small for the flash image: the start ends
// with status 1 and one line naming the image and the system's error.
TEST(MatrixAppStartup, AUnitThatCannotBeMadeEndsTheStart) {
  MatrixAppProcess app;
  app.mountSmallDisk("4m");
  ASSERT_TRUE(app.start());
  const std::optional<int> status = app.waitForExit(MatrixAppProcess::kUpTimeoutMs);
  ASSERT_TRUE(status.has_value()) << app.output();
  ASSERT_TRUE(WIFEXITED(*status)) << *status;
  if (WEXITSTATUS(*status) == MatrixAppProcess::kNoSmallDisk)
    GTEST_SKIP() << "no mount namespace with a tmpfs can be made here";
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_EQ(app.output(), "cannot make the simulated unit: " + app.folder() +
                              "/dev/fl: No space left on device\n");
}

// An EEPROM that gives no identity is said once at start, with what the
// unit runs with instead; the unit still comes up.
TEST(MatrixAppStartup, AnUnusableEepromIsReportedOnce) {
  struct Case {
    const char* what;
    std::function<bool(MatrixAppProcess&)> damage;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](MatrixAppProcess& app) { return ::truncate(app.file("dev/i2c1a").c_str(), 1000) == 0; },
       "ZorApp::init() - the EEPROM cannot be read (cut short?): running with the empty UID and "
       "name and no debug switches\n"},
      {"random",
       [](MatrixAppProcess& app) {
         Bytes noise(MatrixAppProcess::kEepromSize);
         uint32_t state = 12345;
         for (uint8_t& b : noise)
           b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 16);
         noise[kDebugBlock] = 0x00;  // no debug block either
         const Bytes uid = {0x3C, 0xA5, 0x17, 0x9E, 0x42, 0xD8, 0x99, 0x0B};  // no such family
         std::copy(uid.begin(), uid.end(), noise.begin() + kUid);
         return app.writeEeprom(0, noise);
       },
       "ZorApp::init() - the EEPROM holds no valid UID (3C A5 17 9E 42 D8 99 0B): running with "
       "the empty UID\n"},
  };
  for (const Case& c : cases) {
    MatrixAppProcess app;
    ASSERT_TRUE(c.damage(app)) << c.what;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitUntilUp()) << c.what << "\n" << app.output();
    const std::string out = app.output();
    const size_t first = out.find(c.line);
    EXPECT_NE(first, std::string::npos) << c.what << "\n" << out;
    EXPECT_EQ(out.find(c.line, first + 1), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace
}  // namespace e2e
