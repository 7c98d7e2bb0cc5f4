// The simulated drivers "/dev/di", "/dev/ms", "/dev/led", "/dev/fpga" and
// "/dev/zor" with the records the application hands them.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"

namespace platform {
namespace {

// Opens `device`, issues one request with `arg`, closes; the request's
// result (errno kept).
int request(const char* device, unsigned long code, void* arg) {
  const int fd = env().open(device, O_RDWR);
  // -2 keeps a device that did not open apart from a request that was refused with -1.
  if (fd < 0) return -2;
  const int result = env().ioctl(fd, code, arg);
  // Closing may set errno itself, so the request's value is put aside and restored afterwards.
  const int error = errno;
  env().close(fd);
  errno = error;
  return result;
}

bool logHas(const TestUnit& unit, const std::string& text) {
  return unit.readFile("var/log/devices.log").find(text) != std::string::npos;
}

TEST(DeviceInfo, RecordCarriesThePortCountsOfTheUnit) {
  TestUnit unit({{"server_ports", "42"}, {"station_ports", "8"}, {"board_rev", "0x00020001"}});
  DeviceInfo info{};
  ASSERT_EQ(request("/dev/di", req::kDiGetDeviceInfo, &info), 0);
  EXPECT_EQ(info.cipSidePorts, 42u);
  EXPECT_EQ(info.kivSidePorts, 8u);
  EXPECT_EQ(info.boardRevisions, 0x00020001u);
  EXPECT_TRUE(logHas(unit, "/dev/di get device info server=42 station=8 -> 0"));
}

// 20 and 3 are not port counts a unit can have. Both become 16, not the nearest valid count, which
// for 3 would be 4.
TEST(DeviceInfo, PortCountsTheHardwareCannotHaveCountAsSixteen) {
  TestUnit unit({{"server_ports", "20"}, {"station_ports", "3"}});
  DeviceInfo info{};
  ASSERT_EQ(request("/dev/di", req::kDiGetDeviceInfo, &info), 0);
  EXPECT_EQ(info.cipSidePorts, 16u);
  EXPECT_EQ(info.kivSidePorts, 16u);
}

TEST(DeviceInfo, NullRecordIsRefused) {
  TestUnit unit;
  // -1 rather than -2 shows that the device opened and the request itself was refused.
  EXPECT_EQ(request("/dev/di", req::kDiGetDeviceInfo, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
}

// Counts every place where `part` begins, so a test can tell one log line from several, which
// logHas cannot.
int countIn(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The port scanner reads the bitmaps every 100 ms: only changes are logged.
TEST(DeviceInfo, BitmapReadsAreLoggedWhenTheyChange) {
  TestUnit unit({{"server_ports", "16"}, {"station_ports", "4"}});
  uint32_t server[2] = {};
  uint16_t stations = 0;
  // Nothing is plugged in, so all three rounds read 0. The first is logged because no reading came
  // before it, the other two are silent.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
    ASSERT_EQ(request("/dev/di", req::kDiGetStationBitmap, &stations), 0);
  }
  LinkPeer pod = unit.plug("/dev/dlin3");
  // The new peer may take a moment to show, so the bitmap is polled up to 200 times, 5 ms of unit
  // time apart. The number of polls does not disturb the counts below, because unchanged reads are
  // not logged.
  for (int i = 0; i < 200 && server[1] == 0; ++i) {
    ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
    if (server[1] == 0) env().sleepMs(5);
  }
  // Input 3 is bit 3, which is 0x8 in the low word.
  ASSERT_EQ(server[1], 0x8u);
  // One more read of the same bitmap must add no second line for 0x8.
  ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
  const std::string log = unit.readFile("var/log/devices.log");
  EXPECT_EQ(countIn(log, "get server bitmap 0x00000000 0x00000000 -> 0"), 1);
  EXPECT_EQ(countIn(log, "get server bitmap 0x00000000 0x00000008 -> 0"), 1);
  EXPECT_EQ(countIn(log, "get station bitmap"), 1);
  // The log was copied before this refused read, so its line cannot upset the counts above.
  EXPECT_EQ(request("/dev/di", req::kDiGetServerBitmap, nullptr), -1);
  EXPECT_TRUE(logHas(unit, "get server bitmap -> -1"));
}

// Scripted readings come in order, the last one stays, a failure fails the
// request; cleared, the bitmaps follow the link sockets again.
TEST(DeviceInfo, ScriptedReadingsAnswerInOrderAndTheLastOneStays) {
  TestUnit unit({{"server_ports", "64"}, {"station_ports", "16"}});
  DeviceInfoScript& script = unit.env().deviceInfoScript();
  // The second value has bits in both halves, so swapped words would show: 0x80000000 is expected
  // first, then 3.
  script.addServerReadings({0x1, 0x8000000000000003});
  script.addServerFailure();
  script.addServerReadings({0x5});
  script.addStationReadings({0x8001});
  script.addStationFailure();
  uint32_t server[2] = {};
  ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
  EXPECT_EQ(server[0], 0u);
  EXPECT_EQ(server[1], 1u);
  ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
  EXPECT_EQ(server[0], 0x80000000u);
  EXPECT_EQ(server[1], 3u);
  EXPECT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), -1);
  EXPECT_EQ(errno, EIO);
  // The first round takes 0x5 from the queue; the second finds the queue empty and gets 0x5 again.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
    EXPECT_EQ(server[1], 5u);
  }
  // Two bitmaps, one failure and two answers of 0x5 make five; failed requests count too.
  EXPECT_EQ(script.serverRequests(), 5u);

  uint16_t stations = 0;
  ASSERT_EQ(request("/dev/di", req::kDiGetStationBitmap, &stations), 0);
  EXPECT_EQ(stations, 0x8001);
  // The failure is the last entry of the station side, so it repeats and both requests fail.
  EXPECT_EQ(request("/dev/di", req::kDiGetStationBitmap, &stations), -1);
  EXPECT_EQ(request("/dev/di", req::kDiGetStationBitmap, &stations), -1);
  EXPECT_TRUE(logHas(unit, "get station bitmap (scripted failure) -> -1"));

  script.clear();
  ASSERT_EQ(request("/dev/di", req::kDiGetStationBitmap, &stations), 0);
  // The variable still held 0x8001, since failed requests do not write to it, so this 0 really
  // comes from the links.
  EXPECT_EQ(stations, 0);
  ASSERT_EQ(request("/dev/di", req::kDiGetServerBitmap, server), 0);
  EXPECT_EQ(server[1], 0u);
  // A request answered by the links is not counted, so the count stays at 0 after the read above.
  EXPECT_EQ(script.serverRequests(), 0u);
}

// Gives each test a fresh unit with four station ports. `record` is a member because a get request
// writes its answer into it, where the test reads it after ms returns.
class CrosspointTest : public ::testing::Test {
 protected:
  int ms(unsigned long code, int32_t cip, int32_t kiv, int32_t settings) {
    record = {cip, kiv, settings};
    return request("/dev/ms", code, &record);
  }
  // Returns the state line of a station port counted from 1, without its newline. For port 4 the
  // loop steps over three newlines and the text up to the next one is the result.
  std::string line(int stationPort) {
    const std::string state = unit.readFile("var/state/crosspoint");
    size_t at = 0;
    for (int i = 1; i < stationPort && at != std::string::npos; ++i) at = state.find('\n', at) + 1;
    return state.substr(at, state.find('\n', at) - at);
  }

  TestUnit unit{{"station_ports", "4"}};
  SwitchSettings record{};
};

TEST_F(CrosspointTest, EveryChangeShowsInTheStateFile) {
  // Ports travel as offsets: server port 132 is sent as 3 and user port 1 as 0, while the state
  // file shows the port numbers themselves.
  ASSERT_EQ(ms(req::kMsAdd, 132 - 129, 0, kSettingsVideoAndPod), 0);
  EXPECT_EQ(unit.readFile("var/state/crosspoint"), "1 132 7\n2 0 0\n3 0 0\n4 0 0\n");
  // The record goes in with zeros, so the 3 and the 7 checked next can only come from the device.
  ASSERT_EQ(ms(req::kMsGet, 0, 0, 0), 0);
  EXPECT_EQ(record.cipSide, 3);
  EXPECT_EQ(record.settings, kSettingsVideoAndPod);
  // Changing the pod alters the settings alone: server port 132 stays connected although the
  // record names no output, and 7 becomes 1.
  ASSERT_EQ(ms(req::kMsChangePod, kNoOutput, 0, kSettingsVideo), 0);
  EXPECT_EQ(line(1), "1 132 1");
  // Offset 0 is a real output, server port 129. That is why an idle input answers 255 and not 0
  // further down.
  ASSERT_EQ(ms(req::kMsAdd, 0, 3, kSettingsVideo), 0);
  EXPECT_EQ(line(4), "4 129 1");
  ASSERT_EQ(ms(req::kMsRemove, kNoOutput, 0, 0), 0);
  EXPECT_EQ(line(1), "1 0 0");
  ASSERT_EQ(ms(req::kMsGet, 0, 0, 0), 0);
  EXPECT_EQ(record.cipSide, kNoOutput);
  EXPECT_EQ(record.settings, kSettingsNone);
  EXPECT_TRUE(logHas(unit, "/dev/ms add cipSide=3 kivSide=0 settings=7 -> 0"));
}

// With four inputs the valid offsets are 0 to 3, so 4 is the first one refused; 16 is likewise the
// first refused output on this unit.
TEST_F(CrosspointTest, RecordsOutsideTheMatrixAreRefused) {
  struct Case {
    unsigned long code;
    SwitchSettings record;
  };
  const Case cases[] = {
      {req::kMsAdd, {0, 4, kSettingsVideo}},   // no such input
      {req::kMsAdd, {16, 0, kSettingsVideo}},  // no such output
      {req::kMsAdd, {-1, 0, kSettingsVideo}},
      {req::kMsAdd, {0, 0, 3}},  // no such settings
      {req::kMsGet, {0, -1, 0}},
      {req::kMsRemove, {kNoOutput, 4, 0}},
      {req::kMsChangePod, {kNoOutput, 0, 0}},
  };
  for (const auto& c : cases) {
    record = c.record;
    // Without this reset, the EINVAL of the previous case could pass for the answer to this one.
    errno = 0;
    EXPECT_EQ(request("/dev/ms", c.code, &record), -1)
        << c.record.cipSide << " " << c.record.kivSide;
    EXPECT_EQ(errno, EINVAL);
  }
  // No request was accepted, yet the file lists all four inputs as idle, so it is there before the
  // first change.
  EXPECT_EQ(unit.readFile("var/state/crosspoint"), "1 0 0\n2 0 0\n3 0 0\n4 0 0\n");
}

TEST_F(CrosspointTest, ChangingThePodOfAnIdleInputChangesNothing) {
  // The request succeeds, but without a connected output the settings are not kept.
  EXPECT_EQ(ms(req::kMsChangePod, kNoOutput, 1, kSettingsVideoAndPod), 0);
  EXPECT_EQ(line(2), "2 0 0");
}

TEST(Leds, CommittedBufferShowsInTheStateFile) {
  TestUnit unit({{"server_ports", "16"}, {"station_ports", "4"}});
  LedBoardInfo board{};
  ASSERT_EQ(request("/dev/led", req::kLedGetBoardInfo, &board), 0);
  // User ports take LEDs 0 to 3 and server ports 16 to 31, with the power LED after them at 32.
  // The server block starts at 16 even though only four user ports exist.
  EXPECT_EQ(board.firstKiv, 0);
  EXPECT_EQ(board.numKiv, 4);
  EXPECT_EQ(board.firstCip, 16);
  EXPECT_EQ(board.numCip, 16);
  EXPECT_EQ(board.power, 32);
  EXPECT_EQ(board.maxIndex, 32);

  const int fd = env().open("/dev/led", O_RDONLY);
  // The fourth server LED is 16 + 3 = 19, the line looked for after the commit.
  LedWrite write{static_cast<uint32_t>(board.firstCip + 3), 1};
  ASSERT_EQ(env().ioctl(fd, req::kLedSetBuffer, &write), 0);
  write = {static_cast<uint32_t>(board.power), 2};
  ASSERT_EQ(env().ioctl(fd, req::kLedSetBuffer, &write), 0);
  EXPECT_EQ(unit.readFile("var/state/leds"), "");  // not committed yet
  ASSERT_EQ(env().ioctl(fd, req::kLedCommit, nullptr), 0);
  const std::string leds = unit.readFile("var/state/leds");
  // The leading newline ties the match to a whole line, so a longer index ending in 19 would not
  // pass.
  EXPECT_NE(leds.find("\n19 1\n"), std::string::npos);
  EXPECT_NE(leds.find("\n32 2\n"), std::string::npos);
  // LED 18 was never set and is still listed, with value 0.
  EXPECT_NE(leds.find("\n18 0\n"), std::string::npos);

  ASSERT_EQ(env().ioctl(fd, req::kLedClear, nullptr), 0);
  ASSERT_EQ(env().ioctl(fd, req::kLedCommit, nullptr), 0);
  // The text before each newline is the LED's value, so this finds any LED still at 1, whatever
  // its index.
  EXPECT_EQ(unit.readFile("var/state/leds").find(" 1\n"), std::string::npos);
  EXPECT_EQ(unit.readFile("var/state/leds").find(" 2\n"), std::string::npos);

  // A commit that shows nothing new is neither written nor logged.
  ASSERT_EQ(env().ioctl(fd, req::kLedCommit, nullptr), 0);
  // The commit of the two LEDs and the one after the clear are logged; the repeated one is not.
  EXPECT_EQ(countIn(unit.readFile("var/log/devices.log"), "/dev/led commit"), 2);

  // 33 is one past the highest index, 32.
  write = {33, 1};
  EXPECT_EQ(env().ioctl(fd, req::kLedSetBuffer, &write), -1);
  EXPECT_EQ(errno, EINVAL);
  env().close(fd);
}

TEST(Fpga, AnswersTheLoadStateOfUnitConf) {
  TestUnit unit;
  // A unit with no setting for it counts its FPGA as loaded.
  EXPECT_EQ(request("/dev/fpga", req::kFpgaIsLoaded, nullptr), 1);
  // The setting changes while the unit is running and the next request already follows it.
  unit.env().config().set("fpga_loaded", "0");
  EXPECT_EQ(request("/dev/fpga", req::kFpgaIsLoaded, nullptr), 0);
  const uint16_t code = 0x1234;
  FpgaRegisterWrite trigger{401, 1, &code};
  EXPECT_EQ(request("/dev/fpga", req::kFpgaWriteRegister, &trigger), 0);
  EXPECT_TRUE(logHas(unit, "/dev/fpga write register=401 length=1 0x00001234 -> 0"));
}

TEST(UnitControl, RebootIsRecordedAndNotCarriedOut) {
  TestUnit unit;
  const int fd = env().open("/dev/zor", O_WRONLY);
  // The test going on past this line is itself the proof that nothing was restarted.
  EXPECT_EQ(env().ioctl(fd, req::kZorReboot, nullptr), 0);
  // The argument is 0 here, and the gate is still expected to be AllOff.
  EXPECT_EQ(env().ioctlValue(fd, req::kZorAllLinksOff, 0), 0);
  EXPECT_EQ(unit.env().links().gate(), DataLinks::Gate::AllOff);
  EXPECT_EQ(env().ioctlValue(fd, req::kZorAllLinksOn, 1), 0);
  EXPECT_EQ(unit.env().links().gate(), DataLinks::Gate::AllOn);
  env().close(fd);
  EXPECT_TRUE(logHas(unit, "/dev/zor reboot (not carried out) -> 0"));
  EXPECT_TRUE(logHas(unit, "/dev/zor all links off 0 -> 0"));
}

}  // namespace
}  // namespace platform
