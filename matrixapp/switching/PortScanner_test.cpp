// The port scanner on a simulated unit with scripted connectivity readings:
// what a pass reports and in which order, failed readings, ports with
// scanning off, the repeats for ports without progress, blink codes on the
// LEDs, the initial scans and the hot-plug thread.
#include "matrixapp/switching/PortScanner.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace port_scanner_test {
namespace {

// What the scanner told discovery, one line each ("found 3", "lost 129",
// "component 130", "ping 3"), with the pass it came in when one is set.
class RecordingEvents : public PortEvents {
 public:
  // The line is noted before the hook runs and note has released lock_ by then, so a hook may call
  // lines() or the scanner without blocking on this recorder.
  void deviceConnected(PortNumber port) override {
    note("found", port);
    if (onConnected) onConnected(port);
  }
  void deviceDisconnected(PortNumber port) override { note("lost", port); }
  void sendGetComponentId(PortNumber port) override { note("component", port); }
  void retryDevicePing(PortNumber port) override { note("ping", port); }

  // A copy made under the lock, because the hot-plug thread may be adding lines while the test
  // thread reads them.
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
  }
  // Sets pass_ without the lock, so it is for tests that run the passes on their own thread. A
  // negative number leaves the pass out of the lines.
  void setPass(int pass) { pass_ = pass; }

  std::function<void(PortNumber)> onConnected;

 private:
  // With pass_ at 151 a ping for port 1 becomes "ping 1 @151"; with pass_ at -1 it is just "ping
  // 1".
  void note(const char* what, PortNumber port) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(std::string(what) + " " + std::to_string(port) +
                     (pass_ >= 0 ? " @" + std::to_string(pass_) : ""));
  }

  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  int pass_ = -1;
};

using Lines = std::vector<std::string>;

class PortScannerTest : public ::testing::Test {
 protected:
  PortScannerTest() { scanner_.setEvents(&events_); }

  platform::DeviceInfoScript& script() { return unit_.env().deviceInfoScript(); }
  // Passes run back to back on the calling thread without the pause, so a test knows exactly which
  // pass a report belongs to.
  void passes(int count) {
    for (int i = 0; i < count; ++i) scanner_.hotPlugPass();
  }
  // The values set on the LED of `port`, in order ("0110...").
  std::string ledValues(PortNumber port) {
    const platform::LedBoardInfo& info = leds_.boardInfo();
    // Both sides count their LEDs from the first port of that side: user port 3 is firstKiv + 2,
    // server port 130 is firstCip + 1.
    const int index = port < kFirstServerPort ? info.firstKiv + port - 1
                                              : info.firstCip + port - kFirstServerPort;
    // The text runs on to " value=", so a search for index 1 does not also match index 12.
    const std::string wanted = "/dev/led set index=" + std::to_string(index) + " value=";
    std::istringstream log(unit_.readFile("var/log/devices.log"));
    std::string values;
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(wanted);
      if (at != std::string::npos) values += line[at + wanted.size()];
    }
    return values;
  }
  // Reads the record without checking that there is one, so it may be called for ports of the unit
  // alone.
  PortState stateOf(PortNumber port) { return scanner_.portRecord(port)->state(); }

  // The order of these members matters: the scanner keeps references to connectivity_ and leds_,
  // which must be built before it and go after it, and the simulated unit comes first because the
  // others run on it.
  platform::TestUnit unit_{
      {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", "0.001"}};
  DynamicDB db_{16, 16};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  InstalledObject<DiInterface> di_;
  PortConnectivity connectivity_;
  LedHandler leds_;
  PortScanner scanner_{16, 16, connectivity_, leds_};
  RecordingEvents events_;
};

TEST_F(PortScannerTest, APassReportsLostPortsBeforeFoundOnesUserSideFirst) {
  // Bit 0 is the first port of a side: 0x5 has bits 0 and 2 set, which gives user ports 1 and 3
  // and server ports 129 and 131.
  script().addStationReadings({0x0005});
  script().addServerReadings({0x5});
  passes(1);
  EXPECT_EQ(events_.lines(), (Lines{"found 1", "found 3", "found 129", "found 131"}));
  EXPECT_EQ(stateOf(1), PortState::WAIT);
  EXPECT_EQ(stateOf(129), PortState::PING_TX);

  events_.clear();
  // From 0x5 to 0x6 bit 0 goes, bit 1 comes and bit 2 stays, so ports 3 and 131 must not be
  // reported again.
  script().addStationReadings({0x0006});
  script().addServerReadings({0x6});
  passes(1);
  EXPECT_EQ(events_.lines(), (Lines{"lost 1", "found 2", "lost 129", "found 130"}));
  EXPECT_EQ(stateOf(1), PortState::NONE);
  events_.clear();
  // No new reading is scripted: the last one stays in force, and a bitmap equal to the remembered
  // one gives no report.
  passes(2);
  EXPECT_TRUE(events_.lines().empty()) << "nothing changed since";
}

TEST_F(PortScannerTest, AFailedReadingIsNoReadingOfZeroAndIsTriedAgainAfterAWhile) {
  script().addStationReadings({0x1});
  script().addServerReadings({0x1});
  passes(1);
  events_.clear();
  // Both sides fail in the same pass. If a failure were taken for an empty bitmap, ports 1 and 129
  // would be reported lost here.
  script().addStationFailure();
  script().addServerFailure();
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  passes(1);
  const std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_TRUE(events_.lines().empty()) << "no device reported lost";
  EXPECT_NE(output.find(" PortScanner::hotPlugHandler - Error getting status"), std::string::npos);

  script().addStationReadings({0x0});
  // Counted after the failed pass, so the comparison below sees just the requests made while the
  // side rests.
  const size_t requests = script().stationRequests();
  passes(PortScanner::kPassesAfterFailedReading);
  EXPECT_EQ(script().stationRequests(), requests) << "the failed side rests";
  EXPECT_TRUE(events_.lines().empty());
  // The ten resting passes are used up, so the eleventh reads the side again and compares with the
  // bitmap from before the failure: 0x1 against 0x0 loses port 1.
  passes(1);
  EXPECT_EQ(events_.lines(), (Lines{"lost 1"}));
}

TEST_F(PortScannerTest, APortWithScanningOffIsNeitherReportedNorRemembered) {
  ASSERT_TRUE(scanner_.setScanEnabled(130, false));
  EXPECT_FALSE(scanner_.isScanEnabled(130));
  // Bit 1 is port 130. The pass remembers the new bitmap although it leaves the port out of its
  // report.
  script().addServerReadings({0x2});
  passes(1);
  EXPECT_TRUE(events_.lines().empty());
  scanner_.setScanEnabled(130, true);
  passes(1);
  EXPECT_TRUE(events_.lines().empty()) << "the change stays unreported";
  // The bit has to go and come back before port 130 shows a change again, which gives one lost and
  // one found report.
  script().addServerReadings({0x0});
  passes(1);
  script().addServerReadings({0x2});
  passes(1);
  EXPECT_EQ(events_.lines(), (Lines{"lost 130", "found 130"}));
}

TEST_F(PortScannerTest, PortsWithoutProgressGetRepeatsAsOftenAsAllowed) {
  script().addStationReadings({0x1});
  script().addServerReadings({0x1});
  passes(1);
  events_.clear();
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  // Long enough for the fifth expiry of the user port at pass 5 * 151 = 755, where no ping may
  // follow any more.
  for (int pass = 1; pass <= 760; ++pass) {
    events_.setPass(pass);
    scanner_.hotPlugPass();
  }
  const std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  Lines pings;
  Lines components;
  for (const std::string& line : events_.lines())
    (line.rfind("ping", 0) == 0 ? pings : components).push_back(line);
  // The count has to exceed 150, so a ping comes in every 151st pass: 151, 302, 453 and 604.
  EXPECT_EQ(pings, (Lines{"ping 1 @151", "ping 1 @302", "ping 1 @453", "ping 1 @604"}));
  // Server ports are asked without end, every 41 passes: the 18th request falls on pass 738 and
  // the 19th would come at 779, after the loop.
  ASSERT_EQ(components.size(), 18u);
  for (size_t i = 0; i < components.size(); ++i)
    EXPECT_EQ(components[i], "component 129 @" + std::to_string(41 * (i + 1)));
  EXPECT_NE(
      output.find(" PortScanner::portManager() - trying again on KivSide Port 0x1 Retry num 4"),
      std::string::npos);
  EXPECT_NE(output.find(" PortScanner::portManager() - Device not discovered on KivSide Port 0x1 "
                        "Retried 4 times already"),
            std::string::npos)
      << "at pass 755";
  EXPECT_EQ(scanner_.portRecord(1)->retryCount(), 4u);
}

TEST_F(PortScannerTest, BlinkCodeShowsOnTheLedUntilThePortIsLost) {
  script().addServerReadings({0x2});
  passes(1);
  ASSERT_TRUE(scanner_.startWink(130, 0, 6, true));
  EXPECT_EQ(stateOf(130), PortState::ERROR);
  // Six blinks take 12 setting steps and 5 dark ones, 17 in all, so two cycles are 34 steps or 68
  // passes.
  passes(68);  // two cycles of 17 wink steps, one step every second pass
  // The leading 0 is the LED going off in startWink. The dark steps send no LED request, so the
  // two cycles follow each other without a gap in the log.
  EXPECT_EQ(ledValues(130), "0" + std::string("101010101010") + "101010101010");
  script().addServerReadings({0x0});
  passes(1);
  const std::optional<Port> lost = scanner_.portRecord(130);
  EXPECT_EQ(lost->state(), PortState::NONE);
  EXPECT_FALSE(lost->winking());
  EXPECT_EQ(ledValues(130).back(), '0');
  // The number of LED requests is compared, since repeated requests for a dark LED would not show
  // in the last value.
  const size_t sets = ledValues(130).size();
  passes(4);
  EXPECT_EQ(ledValues(130).size(), sets) << "no more blinking";
}

TEST_F(PortScannerTest, NumbersThatNameNoPortChangeNothing) {
  // The numbers just outside both ranges of this unit, 1 to 16 and 129 to 144, and a negative one.
  for (PortNumber port : {0, 17, 128, 145, -1}) {
    SCOPED_TRACE(port);
    EXPECT_FALSE(scanner_.setScanEnabled(port, false));
    EXPECT_FALSE(scanner_.isScanEnabled(port));
    EXPECT_FALSE(scanner_.setDeviceFound(port, true));
    // State 6 can be set on a real port, so the refusal here comes from the port number and not
    // from the state.
    EXPECT_FALSE(scanner_.changePortState(port, 6));
    EXPECT_FALSE(scanner_.setDeviceDiscovered(port));
    EXPECT_FALSE(scanner_.startWink(port, 0, 5, true));
    EXPECT_FALSE(scanner_.stopWink(port));
    EXPECT_FALSE(scanner_.clearPortState(port));
    EXPECT_FALSE(scanner_.portRecord(port).has_value());
  }
  EXPECT_EQ(unit_.readFile("var/log/devices.log").find("/dev/led set"), std::string::npos)
      << "no LED request for a port the unit does not have";
}

TEST_F(PortScannerTest, OnlyEchoReceivedAndNameSentAreSetAsStates) {
  for (uint32_t state = 0; state <= 10; ++state) {
    // Clears the port to NONE before each state, so a value left from the round before cannot pass
    // for one that was set.
    scanner_.setDeviceFound(3, false);
    // True even for a state that is ignored: the result says that the port exists, not that its
    // state changed.
    EXPECT_TRUE(scanner_.changePortState(3, state));
    const bool settable = state == 3 || state == 6;
    EXPECT_EQ(stateOf(3), settable ? static_cast<PortState>(state) : PortState::NONE) << state;
  }
}

TEST_F(PortScannerTest, InitialScansReportEveryDeviceFoundAndCountThem) {
  script().addServerReadings({0x7});
  // Bits 0 and 15 are the two ends of the user side, ports 1 and 16.
  script().addStationReadings({0x8001});
  EXPECT_EQ(scanner_.doInitialCipSideScan(), 3);
  EXPECT_EQ(scanner_.doInitialKivSideScan(), 2);
  EXPECT_EQ(events_.lines(), (Lines{"found 129", "found 130", "found 131", "found 1", "found 16"}));
  events_.clear();
  // Port 16 has gone and port 1 was known already, so the scan counts no new device.
  script().addStationReadings({0x0001});
  EXPECT_EQ(scanner_.doInitialKivSideScan(), 0);
  EXPECT_TRUE(events_.lines().empty()) << "lost ports are not looked for";

  script().addStationFailure();
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(scanner_.doInitialKivSideScan(), 0);
  const std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(output.find(" PortScanner::doInitialKivSideScan() - Error no cip side status"),
            std::string::npos);
}

TEST_F(PortScannerTest, AFoundPortIsMarkedBeforeDiscoveryIsTold) {
  PortState seen = PortState::NONE;
  // The hook calls port operations from inside the report, as discovery may do, which relies on
  // the scanner not holding the port lock during that call.
  events_.onConnected = [&](PortNumber port) {
    seen = stateOf(port);
    scanner_.changePortState(port, static_cast<uint32_t>(PortState::NAME_TX));  // a quick answer
  };
  scanner_.updateDeviceState(130, true);
  EXPECT_EQ(seen, PortState::PING_TX);
  EXPECT_EQ(stateOf(130), PortState::NAME_TX);

  events_.onConnected = nullptr;
  // Puts the port in NAME_RX, the state in which a second found report must leave the record as it
  // is.
  scanner_.setDeviceDiscovered(130);
  ::testing::internal::CaptureStdout();
  scanner_.updateDeviceState(130, true);
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(stateOf(130), PortState::NAME_RX);
  EXPECT_NE(output.find("Port::deviceFound() - Don't clear already got echo "), std::string::npos);
}

TEST_F(PortScannerTest, ABlinkCodeSetBeforeThePassSawTheDeviceIsKept) {
  // The echo of a device that pings at once is handled before the pass
  // that finds its port: the codes of the echo and discovery paths.
  const struct {
    PortNumber port;
    uint32_t blinks;
  } cases[] = {{3, 3}, {3, 5}, {130, 3}, {130, 5}, {130, 6}};
  for (const auto& c : cases) {
    // The wink starts on a port in state NONE that no pass has found yet; the found report that
    // follows must keep ERROR and the blink code.
    ASSERT_TRUE(scanner_.startWink(c.port, 0, c.blinks, true));
    scanner_.updateDeviceState(c.port, true);
    const std::optional<Port> record = scanner_.portRecord(c.port);
    EXPECT_EQ(record->state(), PortState::ERROR) << c.port << ": " << c.blinks;
    EXPECT_TRUE(record->winking()) << c.port << ": " << c.blinks;
    EXPECT_EQ(record->winkPeriod(), 2 * c.blinks + 3) << c.port << ": " << c.blinks;
    // Ports 3 and 130 come up again in later cases, so the wink and ERROR of this one must be gone
    // first.
    scanner_.clearPortState(c.port);
  }
}

TEST_F(PortScannerTest, PortCountsAboveTheBitmapWidthsAreCut) {
  // 20 user ports are cut to 16 and 70 server ports to 64, which makes 128 + 64 = 192 the last
  // server port.
  PortScanner big(20, 70, connectivity_, leds_);
  EXPECT_TRUE(big.portRecord(16).has_value());
  EXPECT_FALSE(big.portRecord(17).has_value());
  EXPECT_TRUE(big.portRecord(192).has_value());
  EXPECT_FALSE(big.portRecord(193).has_value());
  EXPECT_EQ(big.getChangedPorts(~uint64_t{0}, 0, true, PortScanner::Side::CIP).size(), 64u);
  EXPECT_EQ(big.getChangedPorts(~uint64_t{0}, 0, true, PortScanner::Side::KIV).size(), 16u);
  EXPECT_EQ(big.getChangedPorts(0, ~uint64_t{0}, false, PortScanner::Side::CIP).back(), 192);
}

TEST_F(PortScannerTest, HotPlugThreadFindsPortsUntilTheScannerGoes) {
  // Declared outside the block so that it outlives the scanner, whose thread reports to it until
  // the scanner's destructor has stopped it.
  RecordingEvents events;
  {
    PortScanner scanner(16, 16, connectivity_, leds_);
    scanner.setEvents(&events);
    ASSERT_NE(scanner.startHotPlugHandler(), pthread_t{});
    // Scripted while the thread is already running, so one of its later passes picks it up: bit 3
    // is port 132.
    script().addServerReadings({0x8});
    EXPECT_TRUE(waitUntil([&] { return !events.lines().empty(); }, 5000));
  }
  // Compared after the scanner has gone, when no further pass can add a line; passes that read the
  // same bitmap again must have added none.
  EXPECT_EQ(events.lines(), (Lines{"found 132"}));
}

}  // namespace
}  // namespace port_scanner_test
