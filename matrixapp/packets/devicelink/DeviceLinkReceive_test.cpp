// The device-link receive actions through the whole packet factory, and
// the sender facade's device-link operations: who is answered on which
// port, what is reported to discovery, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/devicelink/DatabaseDeviceReports.h"
#include "matrixapp/packets/devicelink/DeviceLinkPackets.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/RecordingReports.h"

namespace device_link_receive_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);
// Differs from kPod in byte 6 alone, 0x11 for 0x10.
const Uid kPodSecondForm(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x11, 0x10);
const Uid kOtherSwitch(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x09, 0x20, 0x10);
// Byte 6 is a station's 0x40, so the 4 in byte 0 is the sole reason to refuse it.
const Uid kBadFamilyByte(0x04, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Bytes kPing = {0x70, 0x70, 0x01, 0x70};

Bytes echoFrom(const Uid& uid, uint8_t remotePort) {
  Bytes echo = {0x70, 0x70, 0x0A, 0x71};
  echo.insert(echo.end(), uid.data(), uid.data() + Uid::kSize);
  echo.push_back(remotePort);
  return echo;
}

// Hardware block (3 blocks), firmware block with `version`, identity block
// with `uid`.
Bytes blockList(const Uid& uid, uint8_t version) {
  // The version goes into the last of its four bytes; 0 makes the whole version 0, which the boot
  // loader cases rely on.
  Bytes list = {11, 2, 15, 0, 16, 16, 0, 0, 1, 3, 0, 0, 9, 3, 0, 0, 0, version, 0, 0, 0, 0, 9, 6};
  list.insert(list.end(), uid.data(), uid.data() + Uid::kSize);
  return list;
}

Bytes componentIdResponse(const Bytes& list) {
  // The length byte counts the command byte and the list, so 32 list bytes give 0x21. The cast
  // holds for lists of up to 254 bytes.
  Bytes packet = {0x60, 0x60, static_cast<uint8_t>(list.size() + 1), 0x09};
  packet.insert(packet.end(), list.begin(), list.end());
  return packet;
}

std::string text(const Uid& uid) {
  std::ostringstream out;
  out << uid;
  return out.str();
}

// Feeds raw bytes in through the factory and watches two outlets: the packets sent, in unit_.sent,
// and the reports to discovery, in reports_.lines. A test may install another DeviceReports over
// this one.
class DeviceLinkReceive : public ::testing::Test {
 protected:
  FactoryUnit unit_{registerDeviceLinkPackets};
  RecordingReports reports_;
  // Declared after reports_, so it is destroyed first and the installed pointer does not outlive
  // its object.
  ScopedInstall<DeviceReports> installedReports_{&reports_};
};

TEST_F(DeviceLinkReceive, PingIsEchoedOnLinksAndTcpAndAStationIsPingedBack) {
  struct Case {
    PortNumber port;
    bool echoed;
    bool pingedBack;
  } cases[] = {
      {3, true, true},           {16, true, true},
      {130, true, false},        {144, true, false},
      {kTcpPort, true, false},   {kUdpPort, false, false},
      {kSnmpPort, false, false}, {kConsolePort, false, false},
  };
  const Bytes echo = {0x70, 0x70, 0x0A, 0x71, 0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10};
  for (const Case& c : cases) {
    unit_.sent.clear();
    unit_.receive(kPing, c.port);
    std::vector<Bytes> expected;
    if (c.echoed) {
      expected.push_back(echo);
      // The echo has one byte for the port, so a port number above 255 is carried as its low 8
      // bits.
      expected.back().push_back(static_cast<uint8_t>(c.port));
    }
    if (c.pingedBack) expected.push_back(kPing);
    EXPECT_EQ(unit_.sent.sentOn(c.port), expected) << "port " << c.port;
    EXPECT_EQ(unit_.sent.count(), expected.size()) << "port " << c.port;
  }
}

TEST_F(DeviceLinkReceive, EchoIsReportedByFamilyOrRefusedWithItsWink) {
  // `reported` is the recorder's line: the kind of report, the local and the remote port, or for a
  // wink the port, the pattern and `error` when the port is held in error. A switch on 140 is
  // accepted when its far port is 7 and refused when it is 141, because then both ends are server
  // side.
  struct Case {
    Uid uid;
    PortNumber port;
    uint8_t remotePort;
    std::string reported;
  } cases[] = {
      {kStation, 3, 1, "kiv 3 1 " + text(kStation)},
      {kPod, 130, 1, "cip 130 1 " + text(kPod)},
      {kOtherSwitch, 2, 140, "zor 2 140 " + text(kOtherSwitch)},
      {kOtherSwitch, 140, 7, "zor 140 7 " + text(kOtherSwitch)},
      // Two switches cabled server side to server side.
      {kOtherSwitch, 140, 141, "wink 140 3 error"},
      // Byte 0 of the Uid outside 1..3.
      {kBadFamilyByte, 3, 1, "wink 3 5 error"},
      // A family that does not fit the side of the port.
      {kPod, 3, 1, "wink 3 5 error"},
      {kStation, 130, 1, "wink 130 5 error"},
      // A pod's second form is no device an echo may name.
      {kPodSecondForm, 130, 1, "wink 130 5 error"},
  };
  for (const Case& c : cases) {
    reports_.lines.clear();
    unit_.receive(echoFrom(c.uid, c.remotePort), c.port);
    EXPECT_EQ(reports_.lines, std::vector<std::string>{c.reported}) << c.reported;
  }
  // An echo from a pseudo-port is not processed at all.
  reports_.lines.clear();
  unit_.receive(echoFrom(kStation, 1), kTcpPort);
  EXPECT_TRUE(reports_.lines.empty());
}

TEST_F(DeviceLinkReceive, RefusedEchoSaysWhy) {
  // The refusal lines are written under this switch. It is shared by the whole process, so it must
  // be removed again or later tests could find extra lines in their captures.
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  ::testing::internal::CaptureStdout();
  unit_.receive(echoFrom(kBadFamilyByte, 1), 3);
  unit_.receive(echoFrom(kOtherSwitch, 141), 140);
  unit_.receive(echoFrom(kPodSecondForm, 1), 130);
  std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_NE(output.find("DeviceEchoZor::process() - Invalid Device Family UID "
                        "[0x04:0x1A:0x0E:000003:0x40:0x10] Connected on port 0x3"),
            std::string::npos)
      << output;
  // The far port comes first: 0x8d is 141 from the echo, 0x8c is 140, where it came in.
  EXPECT_NE(output.find("DeviceEchoZor::process() - Error CipSide port 0x8d Connected to "
                        "Cipside port 0x8c"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("DeviceEchoZor::process() Unknown Device with UID"), std::string::npos);
}

TEST_F(DeviceLinkReceive, WithoutDiscoveryEchoesAreRecordedInTheDeviceDatabase) {
  DatabaseDeviceReports noDiscovery;
  // Takes the place of the fixture's recorder for this test, so the echoes change the database
  // instead of adding lines.
  ScopedInstall<DeviceReports> installed(&noDiscovery);
  unit_.receive(echoFrom(kStation, 1), 3);
  unit_.receive(echoFrom(kPod, 1), 130);
  // A switch is accepted on station port 5. The bad family byte on 4 and the station on server
  // port 131 are refused, so those ports must stay unconnected.
  unit_.receive(echoFrom(kOtherSwitch, 140), 5);
  unit_.receive(echoFrom(kBadFamilyByte, 1), 4);
  unit_.receive(echoFrom(kStation, 1), 131);
  DynamicDB& db = unit_.db();
  EXPECT_TRUE(db.isKivConnected(kStation));
  EXPECT_EQ(db.getPortByUid(kStation), 3);
  EXPECT_EQ(db.getRemotePort(3), 1);
  EXPECT_TRUE(db.isCipConnected(kPod));
  EXPECT_EQ(db.getPortByUid(kPod), 130);
  EXPECT_TRUE(db.isZorConnected(kOtherSwitch));
  EXPECT_EQ(db.getRemotePort(5), 140);
  EXPECT_FALSE(db.isPortConnected(4));
  EXPECT_FALSE(db.isPortConnected(131));
}

TEST_F(DeviceLinkReceive, ComponentIdRequestIsAnsweredWithTheOwnListAndTheCurrentUid) {
  // The block as the application object keeps it: with the Uid it had at
  // start; the unit's Uid has changed since.
  const Uid oldUid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x77, 0x20, 0x10);
  Bytes ownList = blockList(oldUid, 4);
  // The lambda refers to ownList, which therefore has to be declared first and outlive the sender.
  InstalledObject<PaxonHandlerZor> sender([&] { return ownList; });
  unit_.receive({0x70, 0x70, 0x01, 0x08}, 130);

  std::vector<Bytes> sent = unit_.sent.sentOn(130);
  ASSERT_EQ(sent.size(), 1u);
  Bytes expected = blockList(kOwn, 4);
  expected.insert(expected.begin(), {0x60, 0x60, 0x21, 0x09});
  EXPECT_EQ(sent[0], expected);
  SystemInformation parsed;
  // Reading starts behind the 4 header bytes; 32 is the full list, so exchanging the Uid left the
  // block structure whole.
  EXPECT_EQ(parsed.read(sent[0].data() + 4, static_cast<int32_t>(sent[0].size() - 4)), 32);
  EXPECT_EQ(parsed.identity(), kOwn);
}

TEST_F(DeviceLinkReceive, ComponentIdRequestIsAnsweredOnlyOnLinksAndTcp) {
  Bytes ownList = blockList(kOwn, 4);
  InstalledObject<PaxonHandlerZor> sender([&] { return ownList; });
  for (PortNumber port : {3, 130, kTcpPort, kUdpPort, kSnmpPort, kConsolePort, kFirstPseudoPort}) {
    unit_.sent.clear();
    unit_.receive({0x70, 0x70, 0x01, 0x08}, port);
    const bool answered = port == 3 || port == 130 || port == kTcpPort;
    EXPECT_EQ(unit_.sent.count(), answered ? 1u : 0u) << "port " << port;
    EXPECT_EQ(unit_.sent.sentOn(port).size(), answered ? 1u : 0u) << "port " << port;
  }
}

TEST_F(DeviceLinkReceive, ComponentIdReplyRefusesAListItCannotCarry) {
  // One hardware block of 251 bytes that says the list has 1 block.
  Bytes longest(251, 0);
  // Length 250 plus its own byte fills all 251. There is no identity block, so the search for one
  // ends after a single step and the list goes out unchanged.
  longest[0] = 250;
  longest[1] = 2;
  longest[9] = 1;
  Bytes tooLong(252, 0);
  for (const Bytes& list : {Bytes(), tooLong, longest}) {
    unit_.sent.clear();
    InstalledObject<PaxonHandlerZor> sender([&] { return list; });
    PaxonHandlerZor::instance().replyComponentId(3);
    // 251 list bytes and 4 header bytes make 255, the largest packet; an empty list or one of 252
    // bytes sends nothing.
    const size_t expected = list.empty() || list.size() > 251 ? 0 : 1;
    ASSERT_EQ(unit_.sent.count(), expected) << list.size();
    if (expected) {
      EXPECT_EQ(unit_.sent.sentOn(3)[0].size(), 255u);
    }
  }
}

// A pod with version 0 that is not yet connected is reported twice, first as a pod with remote
// port 1, then with a name and its information. The same pod already connected causes no report, a
// running pod or a station with version 0 leads to another ping, and a bad family byte to a wink.
TEST_F(DeviceLinkReceive, ComponentIdResponseOfAPodInItsBootLoaderIsReported) {
  struct Case {
    const char* what;
    Uid uid;
    uint8_t version;
    bool alreadyConnected;
    std::vector<std::string> reported;
  } cases[] = {
      {"boot loader",
       kPod,
       0,
       false,
       {"cip 131 1 " + text(kPod), "info 131 In Bootloader " + text(kPod)}},
      {"boot loader, known already", kPod, 0, true, {}},
      {"running pod", kPod, 4, false, {"ping 131"}},
      {"station without version", kStation, 0, false, {"ping 131"}},
      {"bad family byte", kBadFamilyByte, 0, false, {"wink 131 5 error"}},
  };
  for (const Case& c : cases) {
    reports_.lines.clear();
    // Connected on 140, while the response comes in on 131: the pod is known by its Uid, not by
    // its port.
    if (c.alreadyConnected) unit_.db().addConnectedCip(140, 1, kPod);
    unit_.receive(componentIdResponse(blockList(c.uid, c.version)), 131);
    EXPECT_EQ(reports_.lines, c.reported) << c.what;
    // Runs after every case, so that a pod added by one is not still known in the next.
    unit_.db().removePort(140);
  }
  // A list that does not parse has no identity: refused.
  reports_.lines.clear();
  ::testing::internal::CaptureStdout();
  // Length 3 leaves two list bytes, 7 and 2: a block that promises seven bytes and has one. The
  // capture swallows the parser's message.
  unit_.receive({0x60, 0x60, 0x03, 0x09, 0x07, 0x02}, 131);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(reports_.lines, std::vector<std::string>{"wink 131 5 error"});
}

TEST_F(DeviceLinkReceive, WithoutDiscoveryABootLoaderPodIsRecordedWithItsInformation) {
  DatabaseDeviceReports noDiscovery;
  ScopedInstall<DeviceReports> installed(&noDiscovery);
  unit_.receive(componentIdResponse(blockList(kPod, 0)), 131);
  EXPECT_TRUE(unit_.db().isCipConnected(kPod));
  EXPECT_EQ(unit_.db().getDeviceName(131), WideName("In Bootloader"));
  std::unique_ptr<SystemInformation> info = unit_.db().getSystemInformation(131);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->identity(), kPod);

  // A running device is pinged again.
  unit_.receive(componentIdResponse(blockList(kPod, 4)), 132);
  // DatabaseDeviceReports answers the retry by sending a ping itself, where the recorder would
  // note a line.
  EXPECT_EQ(unit_.sent.sentOn(132), std::vector<Bytes>{kPing});
}

TEST_F(DeviceLinkReceive, PeripheralStatusRequestIsOnlyNoted) {
  Bytes request = uidPacket(0xA8, kOwn, kPod, 20);
  // Puts the device-link address into both address bytes, since 0xA8 is sent with 0x70 there.
  request[0] = request[1] = 0x70;
  ::testing::internal::CaptureStdout();
  unit_.receive(request, 130);
  std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(output, " processing the PeripheralStatusRequestZor packet (only done in the cip)\n");
  EXPECT_EQ(unit_.sent.count(), 0u);
}

TEST_F(DeviceLinkReceive, SentPacketsArePrintedUnderSwitch3AndTracedUnderSwitch2) {
  Debug::instance().addSwitch(PAXON_LEVEL1);
  Debug::instance().addSwitch(PAXON_LEVEL2);
  ::testing::internal::CaptureStdout();
  PaxonHandlerZor::instance().sendComponentIdRequest(5);
  std::string output = ::testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(PAXON_LEVEL1);
  Debug::instance().removeSwitch(PAXON_LEVEL2);
  EXPECT_NE(output.find(" ComponentIdRequest : Header[0x70:0x70:01:0x08] Info: None\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("] Tx packet 0x[8] on Port 0x5\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace device_link_receive_test
