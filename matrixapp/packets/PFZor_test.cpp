#include "matrixapp/packets/PFZor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/testing/CaptureTransmitter.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace {

const Uid kOwn(0, 0, 0, 0, 0, 0x01, 0x20, 0x10);
const Uid kOtherZor(0, 0, 0, 0, 0, 0x02, 0x20, 0x10);
const Uid kThirdZor(0, 0, 0, 0, 0, 0x0A, 0x20, 0x10);
const Uid kStation(0, 0, 0, 0, 0, 0x03, 0x40, 0x10);
const Uid kFarStation(0, 0, 0, 0, 0, 0x04, 0x40, 0x10);
const Uid kPod(0, 0, 0, 0, 0, 0x05, 0x10, 0x10);
const Uid kFarPod(0, 0, 0, 0, 0, 0x06, 0x10, 0x10);
const Uid kMgmt(0, 0, 0, 0, 0, 0x07, 0x70, 0x10);
const Uid kSnmp(0, 0, 0, 0, 0, 0x08, 0x75, 0x10);

class PFZorTest : public ::testing::Test {
 protected:
  PFZorTest() : unit_({{"server_ports", "64"}, {"station_ports", "16"}}) {}

  void receive(const std::vector<uint8_t>& bytes, PortNumber port) {
    factory_.createPacket(bytes.size(), port, bytes.data());
  }
  std::vector<Bytes> sentOn(PortNumber port) { return capture_.sentOn(port); }
  size_t totalSent() { return capture_.count(); }

  platform::TestUnit unit_;
  // The factory takes the own Uid when it is built, so it is installed first.
  InstalledObject<UnitIdentity> identity_{kOwn, WideName("sw")};
  CaptureTransmitter capture_;
  ScopedInstall<Transmitter> installed_{&capture_};
  InstalledObject<DiInterface> di_;
  InstalledObject<PortConnectivity> connectivity_;
  InstalledObject<PaxonHandlerZor> sender_;
  InstalledObject<DynamicDB> db_{16, 64};
  CommandRegistry commands_;
  PFZor factory_{commands_};
};

}  // namespace

TEST_F(PFZorTest, LengthAndPortChecksDropBeforeRouting) {
  DynamicDB::instance().addConnectedKiv(3, 1, kStation);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t port;
    bool forwarded;
  } cases[] = {
      {"good", uidPacket(0x90, kStation, kPod), 129, true},
      {"length byte disagrees",
       [] {
         auto b = uidPacket(0x90, kStation, kPod);
         b[2] = 5;
         return b;
       }(),
       129, false},
      {"three bytes", {0x60, 0x60, 0x00}, 129, false},
      {"256 bytes", uidPacket(0x90, kStation, kPod, 256), 129, false},
      {"port 0", uidPacket(0x90, kStation, kPod), 0, false},
      {"port 122", uidPacket(0x90, kStation, kMgmt), 122, false},
      {"port 128", uidPacket(0x90, kStation, kPod), 128, false},
      {"port 17", uidPacket(0x90, kStation, kFarStation), 17, false},
      {"port 193", uidPacket(0x90, kStation, kPod), 193, false},
      {"long form of 19 bytes", uidPacket(0x69, kStation, kPod, 19), 129, false},
  };
  for (const Case& c : cases) {
    capture_.clear();
    receive(c.bytes, c.port);
    EXPECT_EQ(sentOn(3).size(), c.forwarded ? 1u : 0u) << c.what;
  }
  // A long form of 20 bytes passes; a wrong length word only warns.
  capture_.clear();
  std::vector<uint8_t> longForm = uidPacket(0x69, kStation, kPod, 20);
  longForm[0] = 0x12;
  longForm[1] = 0x34;
  longForm[2] = 0xFF;
  receive(longForm, 129);
  EXPECT_EQ(sentOn(3).size(), 1u);
}

TEST_F(PFZorTest, ForwardsToConnectedStationsAndPodsUnchanged) {
  DynamicDB& db = DynamicDB::instance();
  db.addConnectedKiv(3, 1, kStation);
  db.addConnectedCip(132, 1, kPod);
  platform::LinkPeer pod = unit_.plug("/dev/dlin3");  // port 132 reads connected
  for (int i = 0; i < 200 && totalSent() == 0; ++i) {
    receive(uidPacket(0x8B, kPod, kStation), 3);
    if (totalSent() == 0) platform::env().sleepMs(10);
  }
  ASSERT_EQ(sentOn(132).size(), 1u);
  EXPECT_EQ(sentOn(132)[0], uidPacket(0x8B, kPod, kStation));

  // A System INFO request for that pod is answered here, not forwarded.
  capture_.clear();
  std::vector<uint8_t> info = uidPacket(0x80, kPod, kStation);
  info[21] = 12;
  receive(info, 3);
  EXPECT_EQ(totalSent(), 0u);

  receive(uidPacket(0x90, kStation, kPod), 132);
  ASSERT_EQ(sentOn(3).size(), 1u);
  EXPECT_EQ(sentOn(3)[0], uidPacket(0x90, kStation, kPod));
}

TEST_F(PFZorTest, PodInItsAlternativeFormIsReached) {
  DynamicDB::instance().addConnectedCip(140, 1, Uid(0, 0, 0, 0, 0, 0x09, 0x10, 0x12));
  receive(uidPacket(0x8B, Uid(0, 0, 0, 0, 0, 0x09, 0x11, 0x0A), kStation), 3);
  ASSERT_EQ(sentOn(140).size(), 1u);
}

TEST_F(PFZorTest, StationsAndPodsBehindOtherSwitches) {
  DynamicDB& db = DynamicDB::instance();
  ASSERT_TRUE(db.addConnectedZor(5, 1, kOtherZor));
  ASSERT_TRUE(db.addConnectedZor(150, 2, kThirdZor));
  db.addConnectedKiv(3, 1, kStation);
  // From the management application nothing goes to other switches.
  receive(uidPacket(0x90, kFarStation, kMgmt), 121);
  EXPECT_EQ(totalSent(), 0u);
  // A pod's packet for an unknown station goes to the station-side switch port.
  receive(uidPacket(0x90, kFarStation, kPod), 129);
  EXPECT_EQ(sentOn(5).size(), 1u);
  // Once the station has talked to a pod, its answers follow the table.
  capture_.clear();
  receive(uidPacket(0x8B, kFarPod, kFarStation), 5);
  receive(uidPacket(0x90, kFarStation, kFarPod), 129);
  ASSERT_EQ(sentOn(5).size(), 1u);
  // A remote pod is reached through the switch that reported it.
  capture_.clear();
  db.remoteCipConnected(150, kFarPod, WideName("far"));
  receive(uidPacket(0x8B, kFarPod, kStation), 3);
  EXPECT_EQ(sentOn(150).size(), 1u);
  // A packet for another switch goes to its port; from management it is dropped.
  capture_.clear();
  receive(uidPacket(0x46, kOtherZor, kStation), 3);
  EXPECT_EQ(sentOn(5).size(), 1u);
  receive(uidPacket(0x46, kOtherZor, kMgmt), 121);
  EXPECT_EQ(sentOn(5).size(), 1u);
}

// With two switches on the station side, a pod's answer to a station behind
// one of them goes only the way the station's packet came; an answer to a
// station never heard from goes to both.
TEST_F(PFZorTest, PodAnswersFollowTheStationsPathBetweenSeveralSwitches) {
  DynamicDB& db = DynamicDB::instance();
  ASSERT_TRUE(db.addConnectedZor(5, 1, kOtherZor));
  ASSERT_TRUE(db.addConnectedZor(6, 2, kThirdZor));
  receive(uidPacket(0x8B, kFarPod, kFarStation), 6);
  capture_.clear();
  receive(uidPacket(0x90, kFarStation, kPod), 129);
  EXPECT_EQ(sentOn(5).size(), 0u);
  EXPECT_EQ(sentOn(6).size(), 1u);
  capture_.clear();
  receive(uidPacket(0x90, kStation, kPod), 129);
  EXPECT_EQ(sentOn(5).size(), 1u);
  EXPECT_EQ(sentOn(6).size(), 1u);
}

TEST_F(PFZorTest, PseudoPortDestinations) {
  DynamicDB::instance().addConnectedKiv(3, 1, kStation);
  DynamicDB::instance().addConnectedKiv(4, 1, kFarStation);
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t port;
    uint32_t expectedPort;  // 0: nothing sent
  } cases[] = {
      {uidPacket(0x8C, kMgmt, kStation), 3, 121},
      {uidPacket(0x92, kMgmt, kStation), 3, 118},
      {uidPacket(0x46, kMgmt, kStation), 3, 0},
      {uidPacket(0x8C, kMgmt, kOtherZor), 121, 0},
      {uidPacket(0x90, kSnmp, kStation), 3, 117},
      {uidPacket(0x90, Uid(DeviceFamily::BROADCAST_ALL_STATIONS), kPod), 129, 3},
      {uidPacket(0x90, Uid(0, 0, 0, 0, 0, 1, 0x12, 0), kPod), 129, 0},
  };
  for (const Case& c : cases) {
    capture_.clear();
    receive(c.bytes, c.port);
    if (c.expectedPort == 0) {
      EXPECT_EQ(totalSent(), 0u) << std::hex << unsigned{c.bytes[3]};
    } else {
      EXPECT_EQ(sentOn(c.expectedPort).size(), 1u) << std::hex << unsigned{c.bytes[3]};
    }
  }
  // A KIV ON device event from a station is not passed to the event sender.
  capture_.clear();
  std::vector<uint8_t> kivOn = uidPacket(0x91, kMgmt, kStation);
  kivOn[20] = 21;
  receive(kivOn, 3);
  EXPECT_EQ(totalSent(), 0u);
}

TEST_F(PFZorTest, SourceFamilyMustMatchTheArrivalPort) {
  DynamicDB::instance().addConnectedKiv(3, 1, kStation);
  struct Case {
    const Uid& source;
    uint32_t port;
    bool forwarded;
  } cases[] = {
      {kPod, 129, true},   {kPod, 4, false},   {kMgmt, 121, true},  {kMgmt, 3, false},
      {kMgmt, 119, false}, {kSnmp, 117, true}, {kSnmp, 121, false}, {kFarStation, 129, false},
  };
  for (const Case& c : cases) {
    capture_.clear();
    receive(uidPacket(0x90, kStation, c.source), c.port);
    EXPECT_EQ(sentOn(3).size(), c.forwarded ? 1u : 0u) << c.source << " on " << c.port;
  }
}

TEST_F(PFZorTest, ToneSequenceGoesToTheSwitchedPod) {
  DynamicDB::instance().addSwitch(3, 131);
  std::vector<uint8_t> tone = {0x70, 0x70, 0x02, 0x43, 0x01};
  receive(tone, 3);
  ASSERT_EQ(sentOn(131).size(), 1u);
  EXPECT_EQ(sentOn(131)[0], tone);
}

TEST_F(PFZorTest, ShortPacketsAreNeverReadPastTheirEnd) {
  // Uid packets cut short: the missing Uid bytes read as 0 (family 0).
  for (size_t size = 4; size < 22; ++size) {
    std::vector<uint8_t> exact = uidPacket(0x90, kStation, kPod, size);
    factory_.createPacket(exact.size(), 129, exact.data());
  }
  factory_.createPacket(0, 129, nullptr);
  SUCCEED();
}
