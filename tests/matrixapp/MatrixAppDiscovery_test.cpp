// matrixapp finding the devices on its links, on simulated units: pods and
// stations discovered during start-up and after it, the events that
// announce them (to stations, to the management application over UDP 9737
// and to the SNMP agent's pipe), a pod in its boot loader, a station that
// stays silent, a switch above this one, and a full unit of simulated
// devices. The simulators build and read every packet byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimPackets.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/EventReaders.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace discovery_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kSwitchFamily = 0x20;
constexpr uint8_t kCipOn = 17;
constexpr uint8_t kZorOn = 19;
constexpr int kDiscoveryMs = 10000;
constexpr int kPollWhileWaitingMs = 100;
// A bound only for blink-code waits: a cycle takes about 0.2 s at the time
// scale 0.05, and two cycles at half unit time about 3 s.
constexpr int kBlinkMs = 30000;

const Bytes kUnitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, kSwitchFamily, 0x10};
const Bytes kManagement = {0, 0, 0, 0, 0, 0, 0x70, 0};
const Bytes kSnmpAgent = {0, 0, 0, 0, 0, 0, 0x75, 0};

using sim::joined;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The EventDevice the unit sends: 61 bytes from its own Uid.
Bytes deviceEvent(const Bytes& to, uint8_t type, const Bytes& device, const std::string& name,
                  uint8_t localPort, uint8_t remotePort) {
  return sim::addressedPacket(
      sim::command::kEventDevice, to, kUnitUid,
      joined({{type}, device, sim::nameField(name), {localPort, remotePort}}));
}

// Only the debug switches given are set (in a blank EEPROM every switch
// byte reads as set).
void setDebugSwitches(MatrixAppProcess& app, std::initializer_list<uint8_t> switches) {
  Bytes block(eeprom::kDebugBlockSize, 0);
  block[0] = eeprom::kDebugMarker;
  for (uint8_t n : switches) block[n] = 1;
  app.writeEeprom(eeprom::kDebugBlock, block);
}

// A unit of 16 + 16 ports with its Uid and the debug switches given, at
// `timeScale`.
std::unique_ptr<MatrixAppProcess> makeUnit(const char* timeScale,
                                           std::initializer_list<uint8_t> debugSwitches = {1, 18}) {
  auto app = std::make_unique<MatrixAppProcess>(std::initializer_list<MatrixAppProcess::Setting>{
      {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", timeScale}});
  app->writeEeprom(eeprom::kUid, kUnitUid);
  setDebugSwitches(*app, debugSwitches);
  return app;
}

std::unique_ptr<sim::SimServerPod> startPod(
    const MatrixAppProcess& app, int port, uint32_t applicationVersion = sim::kApplicationVersion) {
  auto pod = std::make_unique<sim::SimServerPod>(app.folder(), port);
  pod->setApplicationVersion(applicationVersion);
  EXPECT_TRUE(pod->plugIn());
  pod->start();
  return pod;
}

// Whether port LED `index` (var/state/leds) shows `value`.
bool ledShows(const MatrixAppProcess& app, int index, int value) {
  return contains("\n" + app.readFile("var/state/leds"),
                  "\n" + std::to_string(index) + " " + std::to_string(value) + "\n");
}

// A station pings the switch: the switch echoes and pings back, the station
// echoes and answers the information and name requests that follow.
void stationPings(sim::SimUserStation& station) {
  ASSERT_EQ(station.deliver(sim::devicePing()), BdtpAckCode::AckOk);
  ASSERT_TRUE(station.waitFor(sim::command::kDeviceEcho));
  ASSERT_TRUE(station.waitFor(sim::command::kDevicePing));
}

bool isSystemInfoRequest(const Bytes& packet) {
  return packet.size() == 22 && packet[20] == sim::request::kGet &&
         packet[21] == sim::request::kInfo;
}

bool isNameRequest(const Bytes& packet) {
  return packet.size() == 22 && packet[20] == sim::request::kGet &&
         packet[21] == sim::request::kName;
}

TEST(MatrixAppDiscovery, APodPluggedInBeforeStartUpIsFoundByTheInitialScan) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->start());
  auto pod = startPod(*app, 129);  // dev/dlin0, while the unit still tests its lamps
  ASSERT_TRUE(app->waitUntilUp(20000)) << app->output();

  std::optional<Bytes> ping = pod->waitFor(sim::command::kDevicePing, {}, 0);
  ASSERT_TRUE(ping);
  std::optional<Bytes> request = pod->waitFor(sim::command::kSystem, isSystemInfoRequest, 0);
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, sim::addressedPacket(sim::command::kSystem, pod->uid(), kUnitUid,
                                           {sim::request::kGet, sim::request::kInfo}));
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return ledShows(*app, 16, 1); }, kDiscoveryMs))
      << app->readFile("var/state/leds");
  const std::string out = app->output();
  EXPECT_TRUE(contains(out, "PortScanner::doInitialCipSideScan() - Number of Devices is 1")) << out;
  EXPECT_TRUE(
      contains(out, "DeviceDiscovery::systemInfoReported - port 0x81 Device Name[pod-129]"));
  EXPECT_TRUE(contains(out, "ZorApp::waitForDevicesInitialized() - got all Devices after "));
  EXPECT_FALSE(contains(out, "failed to get some")) << out;
  EXPECT_TRUE(pod->problems().empty());
}

TEST(MatrixAppDiscovery, AStationIsAskedForItsInformationAndNameAndRecordedWithIt) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  sim::SimUserStation station(app->folder(), 1);  // dev/dlout0
  ASSERT_TRUE(station.plugIn());
  stationPings(station);
  std::optional<Bytes> info = station.waitFor(sim::command::kSystem, isSystemInfoRequest);
  ASSERT_TRUE(info);
  EXPECT_EQ(sim::sourceOf(*info), kUnitUid);
  std::optional<Bytes> name = station.waitFor(sim::command::kConfigure, isNameRequest);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, sim::addressedPacket(sim::command::kConfigure, station.uid(), kUnitUid,
                                        {sim::request::kGet, sim::request::kName}));
  EXPECT_TRUE(app->waitForOutput("DeviceDiscovery::kivNameReported - port 0x1 Name [station-1]"))
      << app->output();
  EXPECT_TRUE(MatrixAppProcess::waitFor([&] { return ledShows(*app, 0, 1); }, kDiscoveryMs));
  EXPECT_TRUE(station.problems().empty());
}

TEST(MatrixAppDiscovery, APodPluggedInLaterIsAnnouncedToStationsManagementAndTheSnmpAgent) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->writeEeprom(eeprom::kSnmpState, {1}));
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  SnmpPipeReader snmp(*app);
  ASSERT_TRUE(snmp.open());
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  sim::SimUserStation station(app->folder(), 2);
  ASSERT_TRUE(station.plugIn());
  stationPings(station);
  ASSERT_TRUE(station.waitFor(sim::command::kConfigure, isNameRequest));
  ASSERT_TRUE(app->waitForOutput("DeviceDiscovery::kivNameReported - port 0x2"));

  auto pod = startPod(*app, 130);
  ASSERT_TRUE(pod->waitForPackets(1, kDiscoveryMs));
  EXPECT_EQ(sim::commandOf(pod->receivedPackets().front()), sim::command::kDevicePing)
      << "found by a pass, before any repeat";

  const auto podEvent = [&](const Bytes& packet) {
    return sim::commandOf(packet) == sim::command::kEventDevice && packet.size() > 28 &&
           Bytes(packet.begin() + 21, packet.begin() + 29) == pod->uid();
  };
  std::optional<Bytes> toStation =
      station.waitFor(sim::command::kEventDevice, podEvent, kDiscoveryMs);
  ASSERT_TRUE(toStation) << app->output();
  EXPECT_EQ(*toStation, deviceEvent(station.uid(), kCipOn, pod->uid(), "pod-130", 130, 1));
  EXPECT_EQ(broadcastOf(management, podEvent, kDiscoveryMs),
            deviceEvent(kManagement, kCipOn, pod->uid(), "pod-130", 130, 1));
  EXPECT_EQ(snmp.packetOf(podEvent, kDiscoveryMs),
            deviceEvent(kSnmpAgent, kCipOn, pod->uid(), "pod-130", 130, 1));
}

// Lines of var/log/devices.log so far.
size_t deviceLogLines(const MatrixAppProcess& app) {
  const std::string log = app.readFile("var/log/devices.log");
  return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
}

// Times (ms since midnight) and values of the LED `index` as the unit set it
// after line `from` of var/log/devices.log.
std::vector<std::pair<long, int>> ledSettings(const MatrixAppProcess& app, int index, size_t from) {
  std::vector<std::pair<long, int>> settings;
  std::istringstream log(app.readFile("var/log/devices.log"));
  const std::string wanted = "/dev/led set index=" + std::to_string(index) + " value=";
  size_t number = 0;
  for (std::string line; std::getline(log, line);) {
    if (number++ < from) continue;
    const size_t at = line.find(wanted);
    if (at == std::string::npos) continue;
    int h = 0, m = 0, s = 0, ms = 0;
    std::sscanf(line.c_str(), "%*d-%*d-%*d %d:%d:%d.%d", &h, &m, &s, &ms);
    settings.push_back({((h * 60L + m) * 60L + s) * 1000L + ms, line[at + wanted.size()] - '0'});
  }
  return settings;
}

// The blinks of each complete cycle: LED settings alternate on and off, one
// step apart; a cycle ends with a dark gap six steps long. A unit stalled on
// a loaded machine stretches a step too, which then splits a cycle: a cycle
// may show fewer blinks than its code, never more.
std::vector<int> blinksPerCycle(const std::vector<std::pair<long, int>>& settings) {
  std::vector<long> gaps;
  for (size_t i = 1; i < settings.size(); ++i)
    gaps.push_back(settings[i].first - settings[i - 1].first);
  if (gaps.empty()) return {};
  // Most gaps are single steps: the lower quartile is one, stalls or not.
  std::vector<long> sorted = gaps;
  std::sort(sorted.begin(), sorted.end());
  const long step = std::max(1L, sorted[sorted.size() / 4]);
  std::vector<int> cycles;
  int blinks = -1;  // before the first dark gap the cycle is incomplete
  for (size_t i = 1; i < settings.size(); ++i) {
    if (gaps[i - 1] > 3 * step) {
      if (blinks >= 0) cycles.push_back(blinks);
      blinks = 0;
    }
    if (blinks >= 0 && settings[i].second == 1) ++blinks;
  }
  return cycles;
}

TEST(MatrixAppDiscovery, APodInItsBootLoaderIsAnnouncedAsSuchAndItsLedBlinksSix) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  BroadcastListener management;
  ASSERT_TRUE(management.bound());
  const size_t before = deviceLogLines(*app);  // the lamp test lit every LED
  auto pod = startPod(*app, 130, 0);

  // The pings go unanswered; after 41 passes the component-id request does it.
  ASSERT_TRUE(pod->waitFor(sim::command::kComponentIdRequest, {}, kDiscoveryMs)) << app->output();
  const auto podEvent = [&](const Bytes& packet) {
    return sim::commandOf(packet) == sim::command::kEventDevice && packet.size() > 28 &&
           Bytes(packet.begin() + 21, packet.begin() + 29) == pod->uid();
  };
  EXPECT_EQ(broadcastOf(management, podEvent, kDiscoveryMs),
            deviceEvent(kManagement, kCipOn, pod->uid(), "In Bootloader", 130, 1));

  // Three whole cycles of the code: six blinks, then dark; no cycle has more.
  const auto wholeCycles = [&] {
    const std::vector<int> cycles = blinksPerCycle(ledSettings(*app, 17, before));
    return std::count(cycles.begin(), cycles.end(), 6);
  };
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return wholeCycles() >= 3; }, kBlinkMs))
      << "cycles seen: " << ::testing::PrintToString(blinksPerCycle(ledSettings(*app, 17, before)));
  const std::vector<std::pair<long, int>> settings = ledSettings(*app, 17, before);
  for (int blinks : blinksPerCycle(settings)) EXPECT_LE(blinks, 6);
  for (size_t i = 1; i < settings.size(); ++i)
    EXPECT_NE(settings[i].second, settings[i - 1].second) << "on and off alternate";
}

TEST(MatrixAppDiscovery, AStationPortCabledToTheUnitItselfBlinksThree) {
  // At half unit time a pass comes every 50 ms or more: the echoes are
  // handled before the pass that finds the port, as on a real unit.
  auto app = makeUnit("0.5");
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp(kBlinkMs)) << app->output();
  const size_t before = deviceLogLines(*app);  // the lamp test lit every LED
  // The unit's own server port 0x81 cabled to its station port 7: the echo
  // there carries the unit's own Uid.
  sim::SimUserStation loop(app->folder(), 7);
  loop.persona() = {kUnitUid, 0x81, "self"};
  ASSERT_TRUE(loop.plugIn());
  stationPings(loop);
  ASSERT_TRUE(app->waitForOutput("Error Zor plugged into itself Port 0x7 into Port 0x81"))
      << app->output();

  // Two whole cycles of the code on the station port's LED: three blinks,
  // then dark (an even blinking has no dark gap); no cycle has more.
  const auto wholeCycles = [&] {
    const std::vector<int> cycles = blinksPerCycle(ledSettings(*app, 6, before));
    return std::count(cycles.begin(), cycles.end(), 3);
  };
  ASSERT_TRUE(MatrixAppProcess::waitFor([&] { return wholeCycles() >= 2; }, kBlinkMs))
      << app->readFile("var/log/devices.log");
  for (int blinks : blinksPerCycle(ledSettings(*app, 6, before))) EXPECT_LE(blinks, 3);
}

TEST(MatrixAppDiscovery, ASilentStationGetsFourPingsAFixedNumberOfPassesApart) {
  auto app = makeUnit(MatrixAppProcess::kTimeScale);
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp()) << app->output();
  sim::SimUserStation station(app->folder(), 5);
  station.setSilent(true);
  ASSERT_TRUE(station.plugIn());
  // Each ping as the station saw it: the unit sent it after the start of the
  // last wait that came back empty, and before it was seen.
  struct Ping {
    Clock::time_point notBefore;
    Clock::time_point seen;
  };
  std::vector<Ping> pings;
  Clock::time_point lastEmptyWait = Clock::now();
  const auto collectPing = [&] {
    const Clock::time_point waitStarted = Clock::now();
    if (station.waitFor(sim::command::kDevicePing, {}, 50))
      pings.push_back({lastEmptyWait, Clock::now()});
    else
      lastEmptyWait = waitStarted;
  };
  // Four repeats take 4 x 151 passes of at least 125 ms unit time each (1.5 s
  // here); a fifth never comes. The limit is a bound only.
  const auto limit = Clock::now() + std::chrono::seconds(40);
  while (Clock::now() < limit && !contains(app->output(), "Retried 4")) collectPing();
  // A ping still on its way is taken too.
  for (int wait = 0; wait < 16; ++wait) collectPing();
  ASSERT_EQ(pings.size(), 4u) << app->output();
  const std::string out = app->output();
  for (int retry = 1; retry <= 4; ++retry)
    EXPECT_TRUE(
        contains(out, " PortScanner::portManager() - trying again on KivSide Port 0x5 Retry num " +
                          std::to_string(retry)));
  EXPECT_TRUE(contains(out,
                       " PortScanner::portManager() - Device not discovered on KivSide Port "
                       "0x5 Retried 4 times already"));
  // 151 passes of at least 100 + 10 + 10 + 5 ms of unit time each, however
  // loaded the machine: at most this far apart as seen, at least this far
  // apart as the unit sent them. The unit clock runs 50 times faster.
  for (size_t i = 1; i < pings.size(); ++i) {
    const double unitMs =
        std::chrono::duration<double, std::milli>(pings[i].seen - pings[i - 1].notBefore).count() /
        0.02;
    EXPECT_GE(unitMs, 151 * 125) << "unit ms between pings " << i << " and " << i + 1;
  }
}

TEST(MatrixAppDiscovery, ASwitchAboveIsAnnouncedAndGetsTheListOfPods) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->start());
  auto pod1 = startPod(*app, 129);
  auto pod2 = startPod(*app, 131);
  ASSERT_TRUE(app->waitUntilUp(20000)) << app->output();
  ASSERT_TRUE(MatrixAppProcess::waitFor(
      [&] { return ledShows(*app, 16, 1) && ledShows(*app, 18, 1); }, kDiscoveryMs));
  BroadcastListener management;
  ASSERT_TRUE(management.bound());

  // Cabled from its server port 0x81 to this unit's station port 7.
  sim::SimUserStation above(app->folder(), 7);
  above.persona() = {sim::deviceUid(kSwitchFamily, 0x0777), 0x81, "zor-above"};
  ASSERT_TRUE(above.plugIn());
  stationPings(above);
  std::optional<Bytes> list = above.waitFor(sim::command::kEventDeviceMultiple, {}, kDiscoveryMs);
  ASSERT_TRUE(list) << app->output();
  Bytes expected = sim::addressedPacket(sim::command::kEventDeviceMultiple, above.uid(), kUnitUid,
                                        joined({{kCipOn, 1, 2},
                                                sim::nameField("pod-129"),
                                                pod1->uid(),
                                                sim::nameField("pod-131"),
                                                pod2->uid()}));
  expected.resize(213, 0);
  expected[2] = 210;
  EXPECT_EQ(*list, expected);
  const auto switchEvent = [&](const Bytes& packet) {
    return sim::commandOf(packet) == sim::command::kEventDevice && packet.size() > 28 &&
           Bytes(packet.begin() + 21, packet.begin() + 29) == above.uid();
  };
  EXPECT_EQ(broadcastOf(management, switchEvent, kDiscoveryMs),
            deviceEvent(kManagement, kZorOn, above.uid(), "", 7, 0x81));
  EXPECT_TRUE(
      app->waitForOutput("DeviceDiscovery::systemInfoReported - port 0x7 Device "
                         "Name[zor-above]"));
}

TEST(MatrixAppDiscovery, ANameHoldingTerminalControlsIsShownEscapedInTheDiagnostics) {
  auto app = makeUnit("0.05");
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->waitUntilUp(20000)) << app->output();
  // Clear the screen, set the terminal's title, ring the bell.
  const std::string hostile = "\x1B[2J\x1B]0;x\x07!";
  sim::SimUserStation above(app->folder(), 7);
  above.persona() = {sim::deviceUid(kSwitchFamily, 0x0778), 0x81, hostile};
  ASSERT_TRUE(above.plugIn());
  stationPings(above);
  const std::string shown =
      "DeviceDiscovery::systemInfoReported - port 0x7 Device Name[\\x1B[2J\\x1B]0;x\\x07!]";
  // The station answers what the switch asks as its polls bring it.
  EXPECT_TRUE(MatrixAppProcess::waitFor(
      [&] {
        above.waitFor(sim::command::kEventDeviceMultiple, {}, kPollWhileWaitingMs);
        return contains(app->output(), shown);
      },
      kDiscoveryMs))
      << app->output();
  const std::string out = app->output();
  EXPECT_EQ(out.find('\x1B'), std::string::npos) << "a raw escape reached the console";
  EXPECT_EQ(out.find('\x07'), std::string::npos) << "a raw bell reached the console";
}

// simunit with its stations and pods, stopped with the test.
class SimulatedDevices {
 public:
  SimulatedDevices(const std::string& folder, int stations, int pods) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
      const std::string s = std::to_string(stations), p = std::to_string(pods);
      ::execl(SIMUNIT_BIN, SIMUNIT_BIN, folder.c_str(), s.c_str(), p.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SimulatedDevices() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

TEST(MatrixAppDiscovery, AFullUnitOfSimulatedDevicesIsFoundWithoutWaitingOutStartUp) {
  MatrixAppProcess app({{"server_ports", "64"}, {"station_ports", "16"}, {"time_scale", "0.25"}});
  app.writeEeprom(eeprom::kUid, kUnitUid);  // devices answer the unit's Uid
  setDebugSwitches(app, {18});
  ASSERT_TRUE(app.start());
  SimulatedDevices devices(app.folder(), 16, 64);
  ASSERT_TRUE(app.waitUntilUp(40000)) << app.output();
  const std::string out = app.output();
  EXPECT_FALSE(contains(out, "failed to get some")) << out;
  size_t waitsEnded = 0;
  for (size_t at = out.find("got all Devices after"); at != std::string::npos;
       at = out.find("got all Devices after", at + 1))
    ++waitsEnded;
  EXPECT_EQ(waitsEnded, 2u) << "both waits end once their devices are known";
  // Every port's LED lit by discovery: station ports 0..15, server ports 16..79.
  EXPECT_TRUE(MatrixAppProcess::waitFor(
      [&] {
        for (int index = 0; index < 80; ++index) {
          if (!ledShows(app, index, 1)) return false;
        }
        return true;
      },
      kDiscoveryMs))
      << app.readFile("var/state/leds");
}

}  // namespace
}  // namespace discovery_test
}  // namespace e2e
