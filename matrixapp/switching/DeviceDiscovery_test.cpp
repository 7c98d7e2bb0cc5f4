// Device discovery in process on a simulated unit: what it records, which
// requests and events it sends and where, the port states and LEDs it sets,
// and what the initial-scan flag holds back.
#include "matrixapp/switching/DeviceDiscovery.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/switching/LedHandler.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/switching/RouteHandler.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/RecordingLinkStatus.h"
#include "matrixapp/testing/RoutePacketBytes.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace device_discovery_test {
namespace {

// In these Uids the seventh byte separates the families: 0x10 for pods, 0x20 for switches, 0x40
// for stations. The first byte does not, since this unit and the stations both start with 0x01. A
// new test device needs its own value in the six leading bytes, because the text that stands in
// for an invalid name is made from those alone.
const Uid kOwn(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10);
// The management software and the SNMP agent are addressed by a Uid made from the family alone.
// Their copies of an event therefore differ from a station's copy only in the addressee, which
// lets one builder serve all three.
const Uid kManagement(DeviceFamily::MANAGEMENT);
const Uid kSnmp(DeviceFamily::SNMP_AGENT);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kOtherStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x04, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);
// The ping names no addressee, because nothing is known about a port's device until it echoes.
const Bytes kPing = {0x70, 0x70, 0x01, 0x70};

// Hardware, firmware (application `version`) and identity blocks.
SystemInformation information(const Uid& uid, uint32_t version) {
  // Each block starts with the count of the bytes after it, then its type. The hardware block's 11
  // precedes 11 more bytes, and the identity block's 9 covers the type 6 and the eight Uid bytes.
  // A change to a block must change its count too. The version goes in high byte first, so
  // 0x01020304 becomes 1, 2, 3, 4; version 0 is how the tests make a device that is in its boot
  // loader.
  const Bytes list = concat({{11,
                              2,
                              15,
                              0,
                              16,
                              16,
                              0,
                              0,
                              1,
                              3,
                              0,
                              0,
                              9,
                              3,
                              uint8_t(version >> 24),
                              uint8_t(version >> 16),
                              uint8_t(version >> 8),
                              uint8_t(version),
                              0,
                              0,
                              0,
                              0,
                              9,
                              6},
                             uidBytes(uid)});
  SystemInformation info;
  // The length handed over is that of the whole list, here 12 + 10 + 10 = 32 bytes.
  info.read(list.data(), static_cast<int32_t>(list.size()));
  return info;
}

Bytes getInfo(const Uid& to) {
  // The third byte counts what follows it: 22 bytes in all, less the first three, gives 19. The
  // same rule yields the lengths in the other builders.
  return concat({{0x60, 0x60, 19, 0x80}, uidBytes(to), uidBytes(kOwn), {1, 12}});
}

Bytes getName(const Uid& to) {
  // Same layout and length as the information request; only the fourth byte and the last one
  // differ.
  return concat({{0x60, 0x60, 19, 0xC0}, uidBytes(to), uidBytes(kOwn), {1, 1}});
}

Bytes deviceEvent(const Uid& to, uint8_t type, const Uid& device, const char* name, uint8_t local,
                  uint8_t remote) {
  // With a name field of 30 bytes (15 wide characters) the packet has 4 + 16 + 1 + 8 + 30 + 2 = 61
  // bytes, hence 58. The types the tests pass are 17 and 18 for a pod on and off, 19 and 20 for a
  // switch, 21 and 22 for a station. The last two bytes are the port on this unit and the port at
  // the far end.
  return concat({{0x60, 0x60, 58, 0x91},
                 uidBytes(to),
                 uidBytes(kOwn),
                 {type},
                 uidBytes(device),
                 nameBytes(name),
                 {local, remote}});
}

// A complete switching stack on a simulated unit, with the transmitter and the link status
// replaced by recorders. Tests drive it either through the scanner, as the hot-plug thread would,
// or by calling the report methods as the receive actions do. They then compare the packets per
// port, the database and the port records.
class DeviceDiscoveryTest : public ::testing::Test {
 protected:
  // Without this hook a state change in the scanner would not reach discovery, and
  // updateDeviceState() would cause no ping.
  DeviceDiscoveryTest() { scanner_.setEvents(&discovery_); }
  // The hot-plug thread calls into discovery, so it is stopped here, while the members still
  // exist; they are destroyed only after this body has run.
  ~DeviceDiscoveryTest() override { scanner_.stopHotPlugHandler(); }

  // Server ports of `bitmap` read connected from now on.
  void serverPortsConnected(uint64_t bitmap) {
    // Bit 0 stands for port 129, so 0x2 is port 130, 0x4 is port 131 and 0xFF is ports 129 to 136.
    unit_.env().deviceInfoScript().addServerReadings({bitmap});
  }
  // Fetches the record anew on each call, so a polling caller sees later changes. The port must be
  // one the scanner knows, because the result is dereferenced unchecked.
  PortState stateOf(PortNumber port) { return scanner_.portRecord(port)->state(); }
  // A pod found, echoed and reported with its information.
  void discoverPod(PortNumber port, const Uid& uid, const char* name,
                   uint32_t version = 0x01020304) {
    // The echo has to come first: it creates the link, and information for a port without a link
    // is dropped.
    discovery_.cipReported(port, 1, uid);
    discovery_.systemInfoReported(port, WideName(name), information(uid, version));
  }
  // Unlike a pod, a station is asked for its name separately, so the helper reports that answer as
  // well, after the echo and the information.
  void discoverStation(PortNumber port, const Uid& uid, const char* name,
                       uint32_t version = 0x01020304) {
    discovery_.kivReported(port, 1, uid);
    discovery_.systemInfoReported(port, WideName(name), information(uid, version));
    discovery_.kivNameReported(port, WideName(name));
  }
  // Runs the action with a debug switch on and returns what it printed. Messages of another
  // category need their own switch passed in, as the tests that look for DISCOVERY output do.
  std::string captured(const std::function<void()>& action, uint32_t sw = CRITICAL_ERRORS) {
    Debug::instance().addSwitch(sw);
    ::testing::internal::CaptureStdout();
    action();
    std::string output = ::testing::internal::GetCapturedStdout();
    // The debug object is shared by the whole process, so a switch left on would add output to
    // later tests.
    Debug::instance().removeSwitch(sw);
    return output;
  }

  // Members are built in the order written and destroyed in reverse. The unit and the installed
  // singletons therefore come before the objects that use them, and discovery, which keeps
  // references to five of the others, comes last. The 16 station ports are 1 to 16 and the 16
  // server ports are 129 to 144.
  platform::TestUnit unit_{
      {"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", "0.001"}};
  DynamicDB db_{16, 16};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  // Keeps the packets by port, so a test can tell who was told and in which order on that port,
  // but not the order between ports.
  CaptureTransmitter sent_;
  ScopedInstall<Transmitter> installedTransmitter_{&sent_};
  InstalledObject<UnitIdentity> identity_{kOwn, WideName("switch")};
  InstalledObject<DiInterface> di_;
  PortConnectivity connectivity_;
  LedHandler leds_;
  PortScanner scanner_{16, 16, connectivity_, leds_};
  // Writes down each call as a line such as "set 130", "clear 130" or "keep 130 on", which makes
  // the order of link changes testable.
  RecordingLinkStatus links_;
  ManualClock clock_;
  EepromHandler eeprom_;
  InstalledObject<DeviceComms> boards_;
  InstalledObject<SwitchHandler> crosspoint_;
  RouteHandler routes_{db_, *crosspoint_, eeprom_, clock_, links_, &sent_};
  PaxonHandlerZor sender_;
  DeviceDiscovery discovery_{db_, scanner_, links_, routes_, sender_};
};

// Three cases of a found port: 130 reads connected and is pinged, 131 does not and only logs, and
// user port 3 waits, since the station is the one to ping first.
TEST_F(DeviceDiscoveryTest, AFoundServerPortIsPingedOnlyWhileItReadsConnected) {
  serverPortsConnected(0x2);
  scanner_.updateDeviceState(130, true);
  EXPECT_EQ(sent_.sentOn(130), std::vector<Bytes>{kPing});
  EXPECT_EQ(stateOf(130), PortState::PING_TX);

  const std::string output = captured([&] { scanner_.updateDeviceState(131, true); });
  EXPECT_TRUE(sent_.sentOn(131).empty());
  EXPECT_NE(output.find("DeviceDiscovery::deviceConnected - but there's nothing there! DONT send "
                        "a ping on this port! "),
            std::string::npos);

  scanner_.updateDeviceState(3, true);
  EXPECT_TRUE(sent_.sentOn(3).empty()) << "stations ping first";
  EXPECT_EQ(stateOf(3), PortState::WAIT);
}

// The expected packet list holds the information request alone. A pod is not sent a name request,
// because its name arrives with the system information.
TEST_F(DeviceDiscoveryTest, AnEchoedPodIsRecordedPolledAndAskedForItsInformation) {
  scanner_.updateDeviceState(130, true);
  // Drops whatever finding the port may have sent, so that the packets checked below come from the
  // echo alone.
  sent_.clear();
  discovery_.cipReported(130, 1, kPod);
  EXPECT_TRUE(db_.isCipConnected(kPod));
  EXPECT_EQ(db_.getRemotePort(130), 1);
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"set 130"});
  EXPECT_EQ(sent_.sentOn(130), std::vector<Bytes>{getInfo(kPod)});
  EXPECT_EQ(stateOf(130), PortState::NAME_TX);
}

// For a pod one system information report completes discovery: it stores the name, moves the port
// to NAME_RX, lights the LED and sends the events.
TEST_F(DeviceDiscoveryTest, APodsInformationNamesItLightsItsLedAndAnnouncesIt) {
  discoverStation(3, kStation, "desk");
  sent_.clear();
  discoverPod(130, kPod, "web01");
  EXPECT_EQ(db_.getDeviceName(130), WideName("web01"));
  // The argument is the number of devices expected, here the station and the pod.
  EXPECT_TRUE(db_.isFullyInitialized(2));
  EXPECT_EQ(stateOf(130), PortState::NAME_RX);
  EXPECT_TRUE(scanner_.portRecord(130)->ledOn());
  // The LED index counts from the board's first pod LED: port 130 is the second server port, so it
  // is that index plus 1.
  EXPECT_NE(unit_.readFile("var/log/devices.log")
                .find("/dev/led set index=" + std::to_string(leds_.boardInfo().firstCip + 1) +
                      " value=1"),
            std::string::npos);
  // The station, the management software and the SNMP agent get the same event body, each under
  // its own address: type 17, local port 130, remote port 1.
  EXPECT_EQ(sent_.sentOn(3), std::vector<Bytes>{deviceEvent(kStation, 17, kPod, "web01", 130, 1)});
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 17, kPod, "web01", 130, 1)});
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 17, kPod, "web01", 130, 1)});
}

// The flag holds back first-time announcements, from the information report as well as from the
// name report. The station and the switch above are recorded before the flag is set, so there is
// someone who could have been told.
TEST_F(DeviceDiscoveryTest, DuringTheInitialScanPodsAreAnnouncedOnlyWhenTheyComeBack) {
  discoverStation(3, kStation, "desk");
  discovery_.zorReported(5, 140, kOtherSwitch);
  discovery_.setInitialScan(true);
  sent_.clear();
  discoverPod(130, kPod, "web01");
  discovery_.cipNameReported(130, WideName("web01"));
  EXPECT_TRUE(sent_.sentOn(3).empty());
  EXPECT_TRUE(sent_.sentOn(5).empty());
  // A recorded pod reappearing on its own port is announced whatever the
  // flag, but only to the stations and the switches above.
  discovery_.cipReported(130, 1, kPod);
  EXPECT_EQ(sent_.sentOn(3), std::vector<Bytes>{deviceEvent(kStation, 17, kPod, "web01", 130, 1)});
  EXPECT_EQ(sent_.sentOn(5),
            std::vector<Bytes>{deviceEvent(kOtherSwitch, 17, kPod, "web01", 130, 1)});
  EXPECT_TRUE(sent_.sentOn(kEventPort).empty());
  EXPECT_TRUE(sent_.sentOn(kSnmpPort).empty());
  // The station on port 3 is fully known, so the false result comes from the flag and not from a
  // missing device.
  EXPECT_FALSE(discovery_.resendDeviceEvent(3));
  EXPECT_TRUE(sent_.sentOn(kEventPort).empty());

  // Clearing the flag announces the unit itself, every time.
  discovery_.setInitialScan(false);
  // The second call changes no flag value but still announces the unit, which is why two equal
  // events are expected below.
  discovery_.setInitialScan(false);
  // The unit's own event is a switch event (19) with both ports 0, as the unit is not on one of
  // its own ports.
  const Bytes own = deviceEvent(kManagement, 19, kOwn, "switch", 0, 0);
  EXPECT_EQ(sent_.sentOn(kEventPort), (std::vector<Bytes>{own, own}));
  EXPECT_TRUE(discovery_.resendDeviceEvent(3));
  EXPECT_EQ(sent_.sentOn(kEventPort).back(), deviceEvent(kManagement, 21, kStation, "desk", 3, 1));
  EXPECT_EQ(sent_.sentOn(kSnmpPort).back(), deviceEvent(kSnmp, 21, kStation, "desk", 3, 1));
}

// Version 0 marks the boot loader. The reported name "web01" is replaced by a fixed text, and the
// stations and the SNMP agent are left out.
TEST_F(DeviceDiscoveryTest, APodInItsBootLoaderIsAnnouncedToTheManagementOnlyAndBlinksSix) {
  discoverStation(3, kStation, "desk");
  sent_.clear();
  const std::string output = captured([&] { discoverPod(131, kPod, "web01", 0); });
  EXPECT_EQ(db_.getDeviceName(131), WideName("In Bootloader"));
  EXPECT_NE(output.find("DeviceDiscovery::systemInfoReported -> cip "
                        "[0x02:0x1A:0x0E:000123:0x10:0x10] in bootloader "),
            std::string::npos);
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 17, kPod, "In Bootloader", 131, 1)});
  EXPECT_TRUE(sent_.sentOn(3).empty());
  EXPECT_TRUE(sent_.sentOn(kSnmpPort).empty());
  const std::optional<Port> port = scanner_.portRecord(131);
  EXPECT_EQ(port->state(), PortState::ERROR);
  // The periods tested in this file follow 2 * blinks + 3: six blinks give 15, five give 13 and
  // three give 9.
  EXPECT_EQ(port->winkPeriod(), 15u);
}

// None of these ports had an echo, so none has a link. The check comes before any side effect: no
// packet is sent, no LED is set and no port state moves.
TEST_F(DeviceDiscoveryTest, ReportsForPortsWithoutALinkChangeNothing) {
  const std::string output = captured([&] {
    discovery_.systemInfoReported(kTcpPort, WideName("rur"), information(kPod, 1));
    discovery_.systemInfoReported(131, WideName("web"), information(kPod, 1));
    discovery_.kivNameReported(4, WideName("desk"));
  });
  EXPECT_EQ(sent_.count(), 0u);
  EXPECT_EQ(unit_.readFile("var/log/devices.log").find("/dev/led set"), std::string::npos);
  EXPECT_EQ(stateOf(131), PortState::NONE);
  EXPECT_NE(output.find("DeviceDiscovery::kivNameReported() - no link object "), std::string::npos);
}

// Whether an echoing station is asked again depends on how far it got. Before its answers both
// requests are repeated; once it has reached NAME_RX a further echo sends nothing at all.
TEST_F(DeviceDiscoveryTest, AStationIsRecordedAndAskedForItsInformationAndName) {
  discovery_.kivReported(3, 1, kStation);
  EXPECT_TRUE(db_.isKivConnected(kStation));
  EXPECT_EQ(sent_.sentOn(3), (std::vector<Bytes>{getInfo(kStation), getName(kStation)}));
  EXPECT_EQ(stateOf(3), PortState::NAME_TX);

  // Its answers were lost: echoing again, it is asked again.
  sent_.clear();
  discovery_.kivReported(3, 1, kStation);
  EXPECT_EQ(sent_.sentOn(3), (std::vector<Bytes>{getInfo(kStation), getName(kStation)}));
  discovery_.systemInfoReported(3, WideName("desk"), information(kStation, 1));
  discovery_.kivNameReported(3, WideName("desk"));
  EXPECT_EQ(stateOf(3), PortState::NAME_RX);
  sent_.clear();
  discovery_.kivReported(3, 1, kStation);
  EXPECT_EQ(sent_.count(), 0u) << "a known station is not asked again";

  // The same station on another port is refused.
  const std::string output = captured([&] { discovery_.kivReported(4, 1, kStation); });
  EXPECT_EQ(sent_.count(), 0u);
  EXPECT_FALSE(db_.isPortConnected(4));
  EXPECT_NE(output.find("DeviceDiscovery::kivReported() -> failed to add kiv "), std::string::npos);
}

// Pods belong on server ports and stations on user ports. The refusal comes before anything is
// recorded or sent, so the blink code is the only trace.
TEST_F(DeviceDiscoveryTest, DevicesOnTheWrongSideAreRefusedWithTheBlinkCode) {
  discovery_.cipReported(3, 1, kPod);
  discovery_.kivReported(130, 1, kStation);
  EXPECT_FALSE(db_.isPortConnected(3));
  EXPECT_FALSE(db_.isPortConnected(130));
  EXPECT_EQ(sent_.count(), 0u);
  for (PortNumber port : {3, 130}) {
    EXPECT_EQ(stateOf(port), PortState::ERROR);
    EXPECT_EQ(scanner_.portRecord(port)->winkPeriod(), 13u) << "5 blinks";
  }
}

// A switch on a user port lies above this unit and needs the pods it can reach through it, so the
// first link to it is answered with an information request and then the pod list.
TEST_F(DeviceDiscoveryTest, ASwitchAboveGetsEveryKnownPodAndEachLinkIsAnnounced) {
  discoverPod(130, kPod, "web01");
  // Version 0 keeps this second pod out of the list, so the count byte below is 1 although two
  // pods are recorded.
  discoverPod(131, Uid(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x24, 0x10, 0x10), "loader", 0);
  sent_.clear();
  discovery_.zorReported(5, 140, kOtherSwitch);
  std::vector<Bytes> toSwitch = sent_.sentOn(5);
  ASSERT_EQ(toSwitch.size(), 2u);
  EXPECT_EQ(toSwitch[0], getInfo(kOtherSwitch));
  // After the two Uids come the event type 17, the last flag and the number of entries.
  Bytes list = concat({{0x60, 0x60, 210, 0x96},
                       uidBytes(kOtherSwitch),
                       uidBytes(kOwn),
                       {17, 1, 1},
                       nameBytes("web01"),
                       uidBytes(kPod)});
  // The batch has a fixed size. Its 23 leading bytes leave 190, which is room for five entries of
  // 38 bytes (name 30, Uid 8); unused entries are zero. 213 less the first three bytes gives the
  // length 210.
  list.resize(213, 0);
  EXPECT_EQ(toSwitch[1], list) << "the pod in its boot loader has no firmware";
  EXPECT_EQ(stateOf(5), PortState::NAME_TX);
  // The name is empty because the switch has not answered the information request yet; the event
  // does not wait for it.
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 19, kOtherSwitch, "", 5, 140)});

  // A further link goes straight to NAME_RX and is announced too.
  sent_.clear();
  // The switch is already recorded through port 5, so this link is neither asked for information
  // nor given the list again. With no answer to wait for, it goes to NAME_RX at once.
  discovery_.zorReported(6, 141, kOtherSwitch);
  EXPECT_EQ(stateOf(6), PortState::NAME_RX);
  EXPECT_TRUE(sent_.sentOn(6).empty());
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 19, kOtherSwitch, "", 6, 141)});

  // Below this unit, on a server port: no pod list.
  sent_.clear();
  const Uid below(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x0A, 0x20, 0x10);
  discovery_.zorReported(135, 3, below);
  EXPECT_EQ(sent_.sentOn(135), std::vector<Bytes>{getInfo(below)});
}

// An echo with the unit's own Uid means the cable leads back to it. The report on user port 2
// names port 140 as the far end, and both ends are put in ERROR with the three-blink code.
TEST_F(DeviceDiscoveryTest, ASwitchCabledToItselfIsNeverRecorded) {
  const std::string output = captured([&] { discovery_.zorReported(2, 140, kOwn); });
  EXPECT_NE(output.find("DeviceDiscovery::zorReported() -> Error Zor plugged into itself Port 0x2 "
                        "into Port 0x8c Please Disconnect !!"),
            std::string::npos);
  EXPECT_FALSE(db_.isPortConnected(2));
  EXPECT_EQ(stateOf(2), PortState::ERROR);
  EXPECT_EQ(stateOf(140), PortState::ERROR);
  EXPECT_EQ(scanner_.portRecord(140)->winkPeriod(), 9u) << "3 blinks";
  // A report of the own Uid on a server port leaves that port at NONE; it is the report on the
  // user port that marked both ends.
  discovery_.zorReported(141, 2, kOwn);  // the other end of the cable
  EXPECT_EQ(stateOf(141), PortState::NONE);
  EXPECT_EQ(sent_.count(), 0u);
}

// The substitute is the Uid's first six bytes in hex: 01 1A 0E 00 00 03 becomes "011A0E000003",
// and the trailing 0x40 0x10 is left out.
TEST_F(DeviceDiscoveryTest, InvalidNamesAreReplacedByTheUidText) {
  discovery_.kivReported(3, 1, kStation);
  WideName withFf("ab");
  // One 0x00FF character spoils the name even though the other character is a plain letter.
  withFf.at(1) = 0x00FF;
  struct Case {
    WideName name;
    const char* stored;
  } cases[] = {
      {WideName("               "), "011A0E000003"},
      {withFf, "011A0E000003"},
      {WideName(), "011A0E000003"},
      {WideName("      x        "), "      x        "},
  };
  // Each name goes through both ways a name can arrive, as a name report and inside system
  // information, and both have to store the same text.
  for (const Case& c : cases) {
    discovery_.kivNameReported(3, c.name);
    EXPECT_EQ(db_.getDeviceName(3), WideName(c.stored));
    discovery_.systemInfoReported(3, c.name, information(kStation, 1));
    EXPECT_EQ(db_.getDeviceName(3), WideName(c.stored));
  }
  EXPECT_FALSE(DeviceDiscovery::isNameValid(WideName()));
  EXPECT_TRUE(DeviceDiscovery::isNameValid(WideName("a")));
}

// A pod's name report completes the port and is announced, while a switch's name is only stored.
TEST_F(DeviceDiscoveryTest, APodNameIsAnnouncedOutsideTheInitialScan) {
  discovery_.cipReported(130, 1, kPod);
  sent_.clear();
  discovery_.cipNameReported(130, WideName("web01"));
  EXPECT_EQ(db_.getDeviceName(130), WideName("web01"));
  EXPECT_EQ(stateOf(130), PortState::NAME_RX);
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 17, kPod, "web01", 130, 1)});
  sent_.clear();
  discovery_.zorReported(5, 140, kOtherSwitch);
  sent_.clear();
  discovery_.zorNameReported(5, WideName("zor9"));
  EXPECT_EQ(db_.getDeviceName(5), WideName("zor9"));
  EXPECT_EQ(sent_.count(), 0u);
}

// A repeated echo is judged by what is known so far. Without system information the request is
// sent again, because the first answer may have been lost; with it the pod is announced again.
TEST_F(DeviceDiscoveryTest, AKnownPodEchoingAgainIsAnnouncedOrAskedAgain) {
  discovery_.cipReported(130, 1, kPod);
  sent_.clear();
  const std::string output = captured([&] { discovery_.cipReported(130, 1, kPod); });
  // Nothing but the request goes out, as there is no reported name to announce yet.
  EXPECT_EQ(sent_.sentOn(130), std::vector<Bytes>{getInfo(kPod)});
  EXPECT_NE(output.find("DeviceDiscovery::cipReported() - Retrying GET SYSTEM INFO"),
            std::string::npos);
  discovery_.systemInfoReported(130, WideName("web01"), information(kPod, 1));
  sent_.clear();
  discovery_.cipReported(130, 1, kPod);
  EXPECT_EQ(stateOf(130), PortState::NAME_RX);
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 17, kPod, "web01", 130, 1)});
}

// Three reports of a pod on port 131 that differ in the state of the old link: live, no longer
// connected, and in state BIOS.
TEST_F(DeviceDiscoveryTest, APodsOldLinkIsTidiedUpOnlyWhenItIsStale) {
  serverPortsConnected(0x2);  // 130 connected, 131 not
  discoverPod(130, kPod, "web01");
  // The same pod port now answers on 131 while 130 still reads connected:
  // the live link stays.
  discovery_.cipReported(131, 1, kPod);
  EXPECT_EQ(db_.getPortByUid(kPod), 130);
  EXPECT_FALSE(db_.isPortConnected(131)) << "the pod's port is known on 130";

  // 130 no longer reads connected: its leftovers go and the pod is recorded on 131.
  serverPortsConnected(0x4);
  links_.clear();
  discovery_.cipReported(131, 1, kPod);
  EXPECT_FALSE(db_.isPortConnected(130));
  EXPECT_EQ(db_.getPortByUid(kPod), 131);
  // The old link has to be cleared before the new one is recorded, since the same pod port cannot
  // be known on two of this unit's ports.
  EXPECT_EQ(links_.lines(), (std::vector<std::string>{"clear 130", "set 131"}));

  // A route in BIOS mode on the live port 131: a different pod answering
  // there makes the old pod's link go, with its crosspoint connection.
  db_.addSwitch(3, 131);
  db_.incrementLinkCount(131);
  db_.setLinkState(131, BIOS);
  const Uid newPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x99, 0x10, 0x10);
  discovery_.cipReported(131, 1, newPod);
  EXPECT_FALSE(db_.isCipConnected(kPod));
  EXPECT_EQ(db_.getPortByUid(newPod), 131);
  EXPECT_FALSE(db_.isKivPortSwitched(3));
}

// The loss goes through the scanner, so this covers the path from the port change to
// deviceDisconnected(), with the port state and LED reset as well as the database and link status.
TEST_F(DeviceDiscoveryTest, ALostPortIsForgotten) {
  serverPortsConnected(0x2);
  scanner_.updateDeviceState(130, true);
  discoverPod(130, kPod, "web01");
  links_.clear();
  // The reading is changed before the scanner is told, so that the port does not still read
  // connected while the loss is handled.
  serverPortsConnected(0x0);
  scanner_.updateDeviceState(130, false);
  EXPECT_FALSE(db_.isPortConnected(130));
  EXPECT_FALSE(db_.isCipConnected(kPod));
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"clear 130"});
  EXPECT_EQ(stateOf(130), PortState::NONE);
  EXPECT_FALSE(scanner_.portRecord(130)->ledOn());
  discovery_.deviceDisconnected(131);  // nothing recorded there: nothing happens
  EXPECT_EQ(links_.lines().size(), 1u);
}

// The two station versions sit on either side of kFirstBatchVersion: 0x010002FF is one below it
// and gets an event for each pod, while 0x01000300 equals it and gets one batch.
TEST_F(DeviceDiscoveryTest, PodListsReachEachStationAsItsVersionAllows) {
  discoverStation(1, kStation, "old", 0x010002FF);
  discoverStation(2, kOtherStation, "new", 0x01000300);
  discoverStation(4, Uid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x40, 0x10), "boot", 0);
  discovery_.zorReported(5, 140, kOtherSwitch);
  sent_.clear();
  const std::vector<CipEntry> pods = {
      {kPod, WideName("web01")},
      {Uid(0x02, 0x1A, 0x0E, 0x00, 0x00, 0x07, 0x10, 0x10), WideName("web02")}};
  discovery_.sendMultipleCipEventUpstream(pods, true, true);
  // The entries hold a Uid and a name but no port, and neither pod is on a port here, so the
  // single events carry 0 and 0.
  EXPECT_EQ(sent_.sentOn(1),
            (std::vector<Bytes>{deviceEvent(kStation, 17, kPod, "web01", 0, 0),
                                deviceEvent(kStation, 17, pods[1].uid, "web02", 0, 0)}));
  ASSERT_EQ(sent_.sentOn(2).size(), 1u);
  // The fourth byte tells the packets apart: 0x96 is a batch, 0x91 a single device event.
  EXPECT_EQ(sent_.sentOn(2)[0][3], 0x96);
  EXPECT_TRUE(sent_.sentOn(4).empty()) << "a station in its boot loader gets nothing";
  ASSERT_EQ(sent_.sentOn(5).size(), 1u);
  // Offset 21 follows the four leading bytes, the two Uids and the type byte at 20.
  EXPECT_EQ(sent_.sentOn(5)[0][21], 1) << "the last flag";
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            (std::vector<Bytes>{deviceEvent(kSnmp, 17, kPod, "web01", 0, 0),
                                deviceEvent(kSnmp, 17, pods[1].uid, "web02", 0, 0)}));
  EXPECT_TRUE(sent_.sentOn(kEventPort).empty());

  sent_.clear();
  // An empty list sends nothing, even with the last flag set.
  discovery_.sendMultipleCipEventUpstream({}, true, true);
  EXPECT_EQ(sent_.count(), 0u);
}

// The database has no link for this pod, only for the switch on port 135, so the agent's event
// carries ports 0 and 0 rather than 135 and 3.
TEST_F(DeviceDiscoveryTest, APodReachedOnlyThroughAnotherSwitchIsAnnouncedToTheSnmpAgentOnly) {
  discovery_.zorReported(135, 3, kOtherSwitch);
  sent_.clear();
  discovery_.sendCipEventUpstream(135, kPod, WideName("far"), false);
  EXPECT_EQ(sent_.sentOn(kSnmpPort), std::vector<Bytes>{deviceEvent(kSnmp, 18, kPod, "far", 0, 0)});
  EXPECT_TRUE(sent_.sentOn(kEventPort).empty());
}

// Reports from the dispatch thread while the hot-plug thread makes its
// passes (run under the thread sanitizer too).
TEST_F(DeviceDiscoveryTest, ReportsAndPassesOnTwoThreadsKeepTheirStatesWhole) {
  serverPortsConnected(0xFF);
  unit_.env().deviceInfoScript().addStationReadings({0xFF});
  // Stops the test if the thread did not start, because the checks below would then pass without
  // any concurrent access.
  ASSERT_NE(scanner_.startHotPlugHandler(), pthread_t{});
  std::thread dispatch([&] {
    // The first round records the devices; the later ones take the paths for devices already
    // known, while the hot-plug thread keeps making its passes.
    for (int round = 0; round < 3; ++round) {
      for (PortNumber port = 129; port < 137; ++port) {
        // The port number is used as a Uid byte, so each port has a device of its own; 136 is 0x88
        // and fits.
        const Uid pod(0x02, 0x1A, 0x0E, 0x00, 0x02, uint8_t(port), 0x10, 0x10);
        discovery_.cipReported(port, 1, pod);
        discovery_.systemInfoReported(port, WideName("pod"), information(pod, 1));
      }
      for (PortNumber port = 1; port <= 8; ++port) {
        const Uid kiv(0x01, 0x1A, 0x0E, 0x00, 0x02, uint8_t(port), 0x40, 0x10);
        discoverStation(port, kiv, "kiv");
      }
    }
  });
  dispatch.join();
  for (PortNumber port : {1, 8, 129, 136}) {
    // The hot-plug thread still runs after the join and may be handling a port, so the state is
    // awaited rather than read once.
    EXPECT_TRUE(waitUntil([&] { return stateOf(port) == PortState::NAME_RX; }, 5000)) << port;
  }
  // Eight pods and eight stations make 16; repeated reports must not have added or lost a device.
  EXPECT_TRUE(db_.isFullyInitialized(16));
}

// ---- devices lost, remote pods, names ----------------------------------------------

const Uid kFarPod(0x02, 0x1A, 0x0E, 0x00, 0x05, 0x01, 0x10, 0x10);
const Uid kFarPod2(0x02, 0x1A, 0x0E, 0x00, 0x05, 0x02, 0x10, 0x10);
const Uid kSecondSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x0A, 0x20, 0x10);

Bytes routeRemove(const Uid& to, const Uid& kiv, const Uid& cip) {
  // The station comes first and the pod second, whoever the packet is addressed to. A switch below
  // can thus tell which of several stations' routes ends.
  return routePacket(0x56, to, kOwn, fieldsWithUids({}, {kiv, cip}));
}

Bytes nameEvent(const Uid& to, const Uid& device, const char* oldName, const char* newName,
                const Uid& station) {
  // Three name fields of 30 bytes bring the packet to 127 bytes, hence 124. The old name precedes
  // the new one, the reverse of the argument order of cipNameChanged(), and the last name field is
  // blank.
  return concat({{0x60, 0x60, 124, 0x92},
                 uidBytes(to),
                 uidBytes(kOwn),
                 {35},
                 uidBytes(device),
                 nameBytes(oldName),
                 nameBytes(newName),
                 uidBytes(station),
                 nameBytes("")});
}

// Adds routes to the fixture, because losing a port has to undo at the far end what a route left
// there.
class DeviceLossTest : public DeviceDiscoveryTest {
 protected:
  // A route from the station on `input` to the pod `cip` on `server`, as
  // route completion records it.
  void route(PortNumber input, PortNumber server, const Uid& kiv, const Uid& cip,
             int state = USED) {
    // A failed assertion leaves only this helper, not the test that called it, so the checks that
    // follow would then fail as well.
    ASSERT_TRUE(SwitchHandler::instance().addSwitch(input, server, true));
    db_.addSwitch(input, server);
    for (PortNumber port : {input, server}) {
      // Both ends count the same link user, so a correct removal brings both counts back to 0.
      db_.incrementLinkCount(port);
      db_.setLinkUid(port, cip);
      db_.setLinkState(port, state);
    }
    db_.addKivUsingLink(kiv, input, server);
  }
  // Empties both recorders first, so they hold only what the loss causes. It calls discovery
  // directly, past the scanner, so port readings and port states are not changed here.
  void lose(PortNumber port) {
    sent_.clear();
    links_.clear();
    discovery_.deviceDisconnected(port);
  }
};

// The station gets the route removal before the pod's off event. The off events still carry ports
// 130 and 1, so these have to be taken before the link is deleted.
TEST_F(DeviceLossTest, ALostRoutedPodIsAnnouncedOffEverywhereAndItsRouteGoes) {
  discoverStation(3, kStation, "desk");
  discovery_.zorReported(5, 0x81, kOtherSwitch);
  discoverPod(130, kPod, "web01");
  route(3, 130, kStation, kPod);
  lose(130);
  EXPECT_EQ(sent_.sentOn(3),
            (std::vector<Bytes>{routeRemove(kStation, kStation, kPod),
                                deviceEvent(kStation, 18, kPod, "web01", 130, 1)}));
  EXPECT_EQ(sent_.sentOn(5),
            std::vector<Bytes>{deviceEvent(kOtherSwitch, 18, kPod, "web01", 130, 1)});
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 18, kPod, "web01", 130, 1)});
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 18, kPod, "web01", 130, 1)});
  EXPECT_FALSE(db_.isKivPortSwitched(3));
  EXPECT_EQ(db_.getLinkCount(3), 0);
  EXPECT_FALSE(db_.isKivUsingLink(kStation, 130));
  EXPECT_FALSE(db_.isPortConnected(130));
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"clear 130"});
}

// Remote port 2 makes this a second link of the pod; with remote port 1 the report would count as
// the same pod port and be refused while 130 is live. The station can still reach the pod over
// 130, so it is not told.
TEST_F(DeviceLossTest, APodKeepingAnotherLinkIsAnnouncedOffOnlyToManagementAndTheAgent) {
  discoverStation(3, kStation, "desk");
  discoverPod(130, kPod, "web01");
  discovery_.cipReported(131, 2, kPod);  // its second link
  lose(131);
  EXPECT_TRUE(sent_.sentOn(3).empty());
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 18, kPod, "web01", 131, 2)});
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 18, kPod, "web01", 131, 2)});
  EXPECT_TRUE(db_.isCipConnected(kPod));
  EXPECT_EQ(db_.getPortByUid(kPod), 130);
}

// The station's off events carry ports 0 and 0, unlike a pod's, which keep the real ones.
TEST_F(DeviceLossTest, ALostStationIsAnnouncedOffAndItsUserAndRouteAreForgotten) {
  discoverStation(3, kStation, "desk");
  discoverPod(130, kPod, "web01");  // no capability bits: not told
  route(3, 130, kStation, kPod);
  // The login is tied to the port, so it has to go with the station, or the user would still be
  // found on port 3.
  db_.addUserLoggedIn(3, WideName("ann"));
  lose(3);
  EXPECT_TRUE(sent_.sentOn(130).empty());
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 22, kStation, "desk", 0, 0)});
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 22, kStation, "desk", 0, 0)});
  EXPECT_TRUE(db_.getPortsOfUser(WideName("ann")).empty());
  EXPECT_FALSE(db_.isPortConnected(3));
  EXPECT_FALSE(db_.isKivPortSwitched(3));
  EXPECT_EQ(db_.getLinkCount(130), 0) << "the link user is given back";
}

// A route can cross this unit between two switches, with neither the station nor the pod attached
// to it. The removal then goes to the switch below, once for each station that used the link.
TEST_F(DeviceLossTest, ALostSwitchAboveEndsTheRoutesOfItsStationsAtTheSwitchBelow) {
  discovery_.zorReported(5, 0x81, kOtherSwitch);
  discovery_.zorReported(140, 7, kSecondSwitch);
  route(5, 140, kStation, kFarPod);
  // A second station shares the same crosspoint connection. It is entered only as a link user, so
  // each count goes from 1 to 2, and the loss has to give both back.
  db_.incrementLinkCount(5);
  db_.incrementLinkCount(140);
  db_.addKivUsingLink(kOtherStation, 5, 140);
  lose(5);
  EXPECT_EQ(sent_.sentOn(140),
            (std::vector<Bytes>{routeRemove(kSecondSwitch, kStation, kFarPod),
                                routeRemove(kSecondSwitch, kOtherStation, kFarPod)}));
  EXPECT_EQ(db_.getLinkCount(140), 0);
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 20, kOtherSwitch, "", 5, 0x81)});
}

// Losing a switch takes a remote pod along only if no other link to that switch, no other switch
// and no local port still reaches it.
TEST_F(DeviceLossTest, TheLastLinkToASwitchTakesThePodsOnlyItReachesInOneBatch) {
  discoverStation(3, kStation, "desk", 0x01000300);
  discovery_.zorReported(140, 7, kSecondSwitch);
  discovery_.zorReported(141, 8, kSecondSwitch);
  discovery_.zorReported(150, 1, kOtherSwitch);
  discoverPod(130, kPod, "web01");
  // Three kinds of pod behind the switch: far1 is reached only there, far2 also over port 150, and
  // web01 is on port 130 of this unit too.
  discovery_.multipleCipsConnected(
      140, {{kFarPod, WideName("far1")}, {kFarPod2, WideName("far2")}, {kPod, WideName("web01")}},
      true);
  discovery_.remoteCipConnected(150, kFarPod2, WideName("far2"), 1);

  lose(141);  // another link to the switch remains
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 20, kSecondSwitch, "", 141, 8)});
  EXPECT_TRUE(sent_.sentOn(3).empty());
  EXPECT_TRUE(db_.isRemoteCip(kFarPod));

  const std::string output = captured([&] { lose(140); }, DISCOVERY);
  ASSERT_EQ(sent_.sentOn(3).size(), 1u);
  const Bytes batch = sent_.sentOn(3)[0];
  EXPECT_EQ(batch[3], 0x96);
  EXPECT_EQ(batch[20], 18);
  EXPECT_EQ(batch[21], 1) << "the last flag";
  // Three pods were listed, but far2 and web01 remain reachable, which leaves 3 - 2 = 1 in the
  // batch.
  EXPECT_EQ(batch[22], 1) << "only far1 was reached through the switch alone";
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 18, kFarPod, "far1", 0, 0)});
  EXPECT_EQ(sent_.sentOn(kEventPort),
            std::vector<Bytes>{deviceEvent(kManagement, 20, kSecondSwitch, "", 140, 7)});
  EXPECT_FALSE(db_.isRemoteCip(kFarPod));
  EXPECT_TRUE(db_.isRemoteCip(kFarPod2));
  EXPECT_NE(output.find("[0x02:0x1A:0x0E:000123:0x10:0x10] is still available."), std::string::npos)
      << output;
}

// The first path to a remote pod announces it and the last one to go announces it off; changes in
// between are silent.
TEST_F(DeviceLossTest, RemotePodsAreAnnouncedWhileNoOtherPathKeepsThem) {
  discoverStation(3, kStation, "desk");
  discovery_.zorReported(140, 7, kSecondSwitch);
  discovery_.zorReported(150, 1, kOtherSwitch);
  sent_.clear();
  // The station is given the link to the switch, ports 140 and 7; the pod's own port 2 on that
  // switch does not appear in the event. The agent gets 0 and 0.
  discovery_.remoteCipConnected(140, kFarPod, WideName("far1"), 2);
  EXPECT_EQ(sent_.sentOn(3),
            std::vector<Bytes>{deviceEvent(kStation, 17, kFarPod, "far1", 140, 7)});
  EXPECT_EQ(sent_.sentOn(kSnmpPort),
            std::vector<Bytes>{deviceEvent(kSnmp, 17, kFarPod, "far1", 0, 0)});
  EXPECT_TRUE(sent_.sentOn(kEventPort).empty());

  discovery_.remoteCipConnected(150, kFarPod, WideName("far1"), 2);
  sent_.clear();
  discovery_.remoteCipDisconnected(140, kFarPod, WideName("far1"));
  EXPECT_EQ(sent_.count(), 0u) << "still reached through the other switch";
  discovery_.remoteCipDisconnected(150, kFarPod, WideName("far1"));
  // The off event names the path that went last, ports 150 and 1, and not the one that was
  // announced first.
  EXPECT_EQ(sent_.sentOn(3),
            std::vector<Bytes>{deviceEvent(kStation, 18, kFarPod, "far1", 150, 1)});
  EXPECT_FALSE(db_.isRemoteCip(kFarPod));

  // A batch in which every pod is still reachable announces nothing.
  discovery_.multipleCipsConnected(140, {{kFarPod, WideName("far1")}}, true);
  discovery_.multipleCipsConnected(150, {{kFarPod, WideName("far1")}}, true);
  sent_.clear();
  discovery_.multipleRemoteCipsDisconnected(140, {{kFarPod, WideName("far1")}}, true);
  EXPECT_EQ(sent_.count(), 0u);
}

// The station on the reporting port already knows the new name, so it is skipped.
TEST_F(DeviceLossTest, APodNameChangeReachesEveryOtherStation) {
  discoverStation(3, kStation, "desk");
  discoverStation(4, kOtherStation, "lab");
  discoverPod(130, kPod, "web01");
  sent_.clear();
  discovery_.cipNameChanged(3, kPod, WideName("mail"), WideName("web01"), kStation);
  EXPECT_EQ(db_.getDeviceName(130), WideName("mail"));
  EXPECT_TRUE(sent_.sentOn(3).empty());
  EXPECT_EQ(sent_.sentOn(4),
            std::vector<Bytes>{nameEvent(kOtherStation, kPod, "web01", "mail", kStation)});

  // The same name again, and a pod nobody knows: nothing.
  sent_.clear();
  const std::string output = captured(
      [&] {
        // The comparison is with the recorded name, which is now "mail". The old name passed here
        // is still "web01", yet the change counts as a repeat and is dropped.
        discovery_.cipNameChanged(3, kPod, WideName("mail"), WideName("web01"), kStation);
        discovery_.cipNameChanged(3, kFarPod, WideName("x"), WideName("y"), kStation);
      },
      DISCOVERY);
  EXPECT_EQ(sent_.count(), 0u);
  EXPECT_NE(output.find(" is same as oldName mail"), std::string::npos) << output;
  EXPECT_NE(output.find(" could not find uid on remote list or local list "), std::string::npos);

  // A remote pod's name is kept for it.
  discovery_.zorReported(140, 7, kSecondSwitch);
  discovery_.remoteCipConnected(140, kFarPod, WideName("far1"), 2);
  // This pod has no port here, so its name is updated in the list of remote pods and not on a
  // link.
  discovery_.cipNameChanged(140, kFarPod, WideName("far9"), WideName("far1"), kStation);
  EXPECT_EQ(db_.getRemoteCipNames().at(0).name, WideName("far9"));
}

// In BIOS mode the port going dark does not end the route. The station hears that the pod is off
// but gets no route removal, and the database keeps the link and the connection for its return.
TEST_F(DeviceLossTest, APodRoutedInBiosModeKeepsItsRouteOnItsOwnPortOnly) {
  discoverStation(3, kStation, "desk");
  discoverPod(130, kPod, "web01");
  route(3, 130, kStation, kPod, BIOS);
  lose(130);
  EXPECT_TRUE(db_.isCipConnected(kPod)) << "link, record and route are kept";
  EXPECT_TRUE(db_.isKivPortSwitched(3));
  EXPECT_EQ(sent_.sentOn(3), std::vector<Bytes>{deviceEvent(kStation, 18, kPod, "web01", 130, 1)});
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"clear 130"});

  // Back on its own port: marked connected again and polled for its route.
  links_.clear();
  discovery_.cipReported(130, 1, kPod);
  // Polling is switched on again after the link is set, because the route survived and has to be
  // watched.
  EXPECT_EQ(links_.lines(), (std::vector<std::string>{"set 130", "keep 130 on"}));
  EXPECT_TRUE(db_.isKivPortSwitched(3));

  // Lost again and back on another port: the kept row goes.
  lose(130);
  // Removes the off event of the second loss, so the first packet to the station below is the one
  // caused by the pod's return.
  sent_.clear();
  discovery_.cipReported(132, 1, kPod);
  EXPECT_FALSE(db_.isKivPortSwitched(3));
  EXPECT_EQ(db_.getLinkCount(3), 0);
  // The route removal must be the first packet; announcements of the pod on its new port may
  // follow it.
  EXPECT_EQ(sent_.sentOn(3).at(0), routeRemove(kStation, kStation, kPod));
  EXPECT_FALSE(db_.isPortConnected(130));
  EXPECT_EQ(db_.getPortByUid(kPod), 132);
}

// A crosspoint connection alone is not a route. With no link user there is no one to send a
// removal to, but the connection and the polling still have to go.
TEST_F(DeviceLossTest, RemovingAllRoutesOfAPodWithoutARouteClearsOnlyItsState) {
  discoverStation(3, kStation, "desk");
  discoverPod(130, kPod, "web01");
  db_.addSwitch(3, 130);
  sent_.clear();
  links_.clear();
  discovery_.removeAllRoutes(130);
  EXPECT_EQ(sent_.count(), 0u);
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"keep 130 off"});
  EXPECT_FALSE(db_.isKivPortSwitched(3));

  // The same call with a full route, so that the missing packet above is due to the missing link
  // user.
  route(3, 130, kStation, kPod);
  sent_.clear();
  discovery_.removeAllRoutes(130);
  EXPECT_EQ(sent_.sentOn(3), std::vector<Bytes>{routeRemove(kStation, kStation, kPod)});
  EXPECT_FALSE(db_.isKivPortSwitched(3));
}

}  // namespace
}  // namespace device_discovery_test
