// The route handler in process: route packets go through the whole packet
// factory of a simulated unit to a handler whose thread runs, over a device
// database the tests fill, the unit's simulated crosspoint, a unit clock
// they move by hand, and a link status and a transmitter that record what
// they are told.
#include "matrixapp/switching/RouteHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "matrixapp/testing/CrosspointLines.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/RecordingLinkStatus.h"
#include "matrixapp/testing/RoutePacketBytes.h"
#include "matrixapp/testing/WaitUntil.h"

namespace route_handler_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
const Uid kStation3(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kStation4(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x04, 0x40, 0x10);
const Uid kStation5(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x05, 0x40, 0x10);
// A pod that takes no part in routing, on 133 (0x85).
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x33, 0x10, 0x10);
// A pod with switching capabilities, on 134 (0x86).
const Uid kCapablePod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x34, 0x10, 0x10);
// A pod behind peer switches on 130, 131 and 132.
const Uid kRemotePod(0x02, 0x1A, 0x0E, 0x00, 0x02, 0x00, 0x10, 0x10);
const Uid kPeer1(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10);
const Uid kPeer2(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x02, 0x20, 0x10);
const Uid kPeer3(0x03, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x20, 0x10);
const Uid kUnknownPod(0x02, 0x1A, 0x0E, 0x00, 0x09, 0x99, 0x10, 0x10);

constexpr int kWaitMs = 5000;
constexpr int32_t kShared = RouteMode::SHARED;
constexpr int32_t kPrivate = RouteMode::PRIVATE;

// A block list: the hardware block (two blocks) and the capability word.
SystemInformation withCapabilities(uint8_t capabilities) {
  const Bytes list = {9, 2, 0, 0, 0, 1, 0, 0, 0, 2, 5, 11, 0, 0, 0, capabilities};
  SystemInformation info;
  info.read(list.data(), static_cast<int32_t>(list.size()));
  return info;
}

Bytes request(const Uid& cip, const Uid& kiv, int32_t keymse, int32_t video) {
  return routePacket(0x50, cip, kiv, {uint8_t(keymse), uint8_t(video)});
}

Bytes refusal(const Uid& kiv, int32_t mode, int32_t reason, const Uid& cip) {
  return routePacket(0x53, kiv, kOwn, fieldsWithUids({uint8_t(mode), uint8_t(reason)}, {kiv, cip}));
}

Bytes refusalFrom(const Uid& source, const Uid& kiv, int32_t mode, int32_t reason, const Uid& cip) {
  return routePacket(0x53, kiv, source,
                     fieldsWithUids({uint8_t(mode), uint8_t(reason)}, {kiv, cip}));
}

Bytes withPath(uint8_t command, const Uid& destination, const Uid& source, Bytes path,
               int32_t keymse, int32_t video) {
  path.resize(8, 0);
  path.push_back(uint8_t(keymse));
  path.push_back(uint8_t(video));
  return routePacket(command, destination, source, path);
}

Bytes routeInfo(const Uid& kiv, const Uid& cip, Bytes path, int32_t keymse, int32_t video) {
  return withPath(0x52, kiv, cip, std::move(path), keymse, video);
}

Bytes routeAdd(const Uid& cip, const Uid& kiv, Bytes path, int32_t keymse, int32_t video) {
  return withPath(0x58, cip, kiv, std::move(path), keymse, video);
}

// The station's confirmation of the route information it got: the path
// and the modes as they came.
Bytes confirmation(const Bytes& info) {
  const Uid kiv(info.data() + 4);
  const Uid cip(info.data() + 12);
  return routePacket(0x58, cip, kiv, Bytes(info.begin() + 20, info.begin() + 30));
}

Bytes removal(const Uid& destination, const Uid& source, const Uid& kiv, const Uid& cip) {
  return routePacket(0x56, destination, source, fieldsWithUids({}, {kiv, cip}));
}

// What the switch sends to take a station's route down.
Bytes removalFromSwitch(const Uid& destination, const Uid& kiv, const Uid& cip) {
  return removal(destination, kOwn, kiv, cip);
}

constexpr uint8_t kNoActiveUser = 0x00;
constexpr uint8_t kGrantedPort1 = 0x11;
constexpr uint8_t kMatingCall = 0x99;

Bytes routePod(const Uid& destination, const Uid& source, uint8_t purpose) {
  return routePacket(0x57, destination, source, {purpose});
}

// The switch asks a pod whether a user is active on it; the pod answers.
const Bytes kCipStatusGet = {0x60, 0x60, 0x05, 0x5A, 0x01, 0xFF, 0xFF, 0xFF};
Bytes cipReply(uint8_t active) { return {0x60, 0x60, 0x05, 0x5B, 0x01, active, 0x00, 0x01}; }

Bytes infoCip(const Uid& kiv, const Uid& cip, int32_t keymse, int32_t video) {
  return routePacket(0x51, kiv, cip, {uint8_t(keymse), uint8_t(video)});
}

Bytes unlock(const Uid& destination) { return routePacket(0x55, destination, kOwn, {0}); }

class RouteHandlerTest : public ::testing::Test {
 protected:
  RouteHandlerTest() {
    DynamicDB& db = unit_.db();
    db.addConnectedKiv(3, 1, kStation3);
    db.addConnectedKiv(4, 1, kStation4);
    db.addConnectedKiv(5, 1, kStation5);
    db.addConnectedCip(133, 1, kPod);
    db.addConnectedCip(134, 2, kCapablePod);
    db.setSystemInformation(134, withCapabilities(4));
    // The crosspoint's state file is written once the driver is first used.
    SwitchHandler::instance().getSwitchStatus(1);
    handler_->start();
  }
  ~RouteHandlerTest() override { handler_.reset(); }

  // Packets of the stations, pods and peers, as the dispatch thread hands
  // them over.
  void receive(const Bytes& packet, PortNumber port) { unit_.receive(packet, port); }

  // The station on `port` asks for `pod`, which the switch answers for, and
  // confirms what it gets; the request has ended.
  void connect(const Uid& station, PortNumber port, const Uid& pod, int32_t keymse, int32_t video) {
    const size_t before = unit_.sent.count();
    receive(request(pod, station, keymse, video), port);
    ASSERT_EQ(sentAfter(before + 1).size(), before + 1);
    const Bytes info = on(port).back();
    ASSERT_EQ(info[3], 0x52);
    receive(confirmation(info), port);
    ASSERT_TRUE(idleSoon());
  }

  // The input of station port `port` as the crosspoint shows it.
  std::string input(PortNumber port) { return crosspointLine(unit_.unit(), port); }
  int users(PortNumber port) { return unit_.db().getLinkCount(port); }
  std::vector<Bytes> afterwards(PortNumber port, size_t before) {
    const std::vector<Bytes> all = on(port);
    return std::vector<Bytes>(all.begin() + static_cast<long>(std::min(before, all.size())),
                              all.end());
  }

  // Everything sent once `count` packets went out, at most kWaitMs later.
  std::vector<CaptureTransmitter::Sent> sentAfter(size_t count) {
    return unit_.sent.waitFor(count, kWaitMs);
  }
  std::vector<Bytes> on(PortNumber port) { return unit_.sent.sentOn(port); }

  bool idleSoon() {
    return waitUntil([this] { return !handler_->isBusy(); }, kWaitMs);
  }

  // Peer switches on 130, 131 and 132 that reach kRemotePod.
  void addPeers() {
    DynamicDB& db = unit_.db();
    const Uid peers[] = {kPeer1, kPeer2, kPeer3};
    for (int i = 0; i < 3; ++i) {
      db.addConnectedZor(130 + i, 5, peers[i]);
      db.remoteCipConnected(130 + i, kRemotePod, WideName("far"));
    }
  }

  FactoryUnit unit_{registerRoutePackets};
  InstalledObject<DeviceComms> boards_;
  InstalledObject<SwitchHandler> crosspoint_;
  ManualClock clock_;
  EepromHandler eeprom_;
  RecordingLinkStatus links_;
  std::unique_ptr<RouteHandler> handler_ = std::make_unique<RouteHandler>(
      unit_.db(), *crosspoint_, eeprom_, clock_, links_, &unit_.sent);
  ScopedInstall<RouteActions> installed_{handler_.get()};
};

// --- Decision ----------------------------------------------------------------

TEST_F(RouteHandlerTest, SwitchAnswersForAPodWithoutSwitchingCapabilities) {
  receive(request(kPod, kStation3, kShared, kPrivate), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  // The path: the pod's own port, its server port, the station's port and
  // the station's own port.
  EXPECT_EQ(on(3), std::vector<Bytes>{
                       routeInfo(kStation3, kPod, {0x01, 0x85, 0x03, 0x01}, kShared, kPrivate)});
  EXPECT_TRUE(on(133).empty());
  EXPECT_TRUE(handler_->isBusy());

  // The station gives up: the pod's port is released, the request ends.
  receive(unlock(kPod), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(133), std::vector<Bytes>{routePacket(0x55, kPod, kOwn, {0})});
}

TEST_F(RouteHandlerTest, RequestForACapablePodIsForwardedUnchanged) {
  const Bytes asked = request(kCapablePod, kStation3, kShared, kShared);
  receive(asked, 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  EXPECT_EQ(on(134), std::vector<Bytes>{asked});

  // The pod accepts: the station gets the switch's RouteInfo.
  receive(infoCip(kStation3, kCapablePod, kShared, kShared), 134);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(3), std::vector<Bytes>{routeInfo(kStation3, kCapablePod, {0x02, 0x86, 0x03, 0x01},
                                                kShared, kShared)});
  EXPECT_TRUE(handler_->isBusy()) << "until the station confirms or gives up";
}

TEST_F(RouteHandlerTest, PodRefusalIsPassedBackAndEndsTheRequest) {
  receive(request(kCapablePod, kStation3, kShared, kPrivate), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(refusalFrom(kCapablePod, kStation3, kPrivate, RouteRefuseReason::PRIVATE_REFUSED,
                      kCapablePod),
          134);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3), std::vector<Bytes>{refusal(kStation3, kPrivate,
                                              RouteRefuseReason::PRIVATE_REFUSED, kCapablePod)});
}

TEST_F(RouteHandlerTest, APathWithoutRoomForTwoHopsIsRefusedAndUnlocked) {
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(routeInfo(kStation3, kCapablePod, {1, 2, 3, 4, 5, 6, 7}, kShared, kShared), 134);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3), std::vector<Bytes>{
                       refusal(kStation3, kShared, RouteRefuseReason::PATH_IS_BUSY, kCapablePod)});
  // The unlock goes back where the information came from, addressed to
  // the station.
  EXPECT_EQ(on(134).back(), routePacket(0x55, kStation3, kOwn, {0}));
}

TEST_F(RouteHandlerTest, UnknownPodIsRefusedAtOnce) {
  receive(request(kUnknownPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  EXPECT_EQ(on(3), std::vector<Bytes>{refusal(kStation3, kShared,
                                              RouteRefuseReason::PATH_NOT_AVAILABLE, kUnknownPod)});
  EXPECT_TRUE(idleSoon());
  // Also when there are peer switches, none of which reaches it.
  addPeers();
  receive(request(kUnknownPod, kStation4, kShared, kShared), 4);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(4), std::vector<Bytes>{refusal(kStation4, kShared,
                                              RouteRefuseReason::PATH_NOT_AVAILABLE, kUnknownPod)});
}

TEST_F(RouteHandlerTest, AStationWhoseFarEndIsUnknownIsRefusedAsBusy) {
  unit_.db().addConnectedKiv(6, 0, Uid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x06, 0x40, 0x10));
  const Uid station6 = unit_.db().getDeviceUid(6);
  receive(request(kPod, station6, kShared, kShared), 6);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  EXPECT_EQ(on(6),
            std::vector<Bytes>{refusal(station6, kShared, RouteRefuseReason::ZOR_BUSY, kPod)});
}

TEST_F(RouteHandlerTest, LinkStatesDecideWhoMayShareAPod) {
  DynamicDB& db = unit_.db();
  struct Case {
    const char* what;
    int state;
    const Uid* holder;  // the station using the pod's link
    int32_t video;
    const Uid* asking;
    int32_t reason;  // 0: answered with RouteInfo
  } cases[] = {
      {"private over a shared link", LinkState::USED, &kStation4, kPrivate, &kStation3,
       RouteRefuseReason::PRIVATE_REFUSED},
      {"BIOS over a shared link", LinkState::USED, &kStation4, RouteMode::BIOS, &kStation3,
       RouteRefuseReason::BIOS_REFUSED},
      {"shared over a shared link", LinkState::USED, &kStation4, kShared, &kStation3, 0},
      {"its sole user asks again privately", LinkState::USED, &kStation3, kPrivate, &kStation3, 0},
      {"shared over another's private link", LinkState::PRIV, &kStation4, kShared, &kStation3,
       RouteRefuseReason::SHARED_REFUSED},
      {"its holder asks again", LinkState::PRIV, &kStation3, kShared, &kStation3,
       RouteRefuseReason::PATH_IS_BUSY},
      {"shared over another's BIOS link", LinkState::BIOS, &kStation4, kShared, &kStation3,
       RouteRefuseReason::SHARED_REFUSED},
      {"a link in error", LinkState::ERROR, &kStation4, kShared, &kStation3,
       RouteRefuseReason::PATH_NOT_AVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_.sent.clear();
    db.setLinkState(133, c.state);
    db.setLinkCount(133, 1);
    db.setLinkUid(133, kPod);
    db.addKivUsingLink(*c.holder, db.getPortByUid(*c.holder), 133);
    const PortNumber port = db.getPortByUid(*c.asking);
    receive(request(kPod, *c.asking, kShared, c.video), port);
    ASSERT_EQ(sentAfter(1).size(), 1u);
    if (c.reason == 0) {
      EXPECT_EQ(on(port).at(0)[3], 0x52);
      receive(unlock(kPod), port);
    } else {
      EXPECT_EQ(on(port), std::vector<Bytes>{refusal(*c.asking, c.video, c.reason, kPod)});
    }
    ASSERT_TRUE(idleSoon());
    db.removeKivUsingLink(*c.holder);
  }
}

TEST_F(RouteHandlerTest, ABiosFormRequestGoesToThePodOfItsNormalForm) {
  const Uid dualPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x35, 0x10, 0x16);
  const Uid biosForm(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x35, 0x11, 0x16);
  unit_.db().addConnectedCip(135, 1, dualPod);
  const Bytes asked = request(biosForm, kStation3, RouteMode::BIOS, RouteMode::BIOS);
  receive(asked, 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  EXPECT_EQ(on(135), std::vector<Bytes>{asked});
  // The pod may answer in either form.
  receive(infoCip(kStation3, dualPod, RouteMode::BIOS, RouteMode::BIOS), 135);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(3).at(0)[3], 0x52);
}

// --- Peer switches ---------------------------------------------------------

TEST_F(RouteHandlerTest, ARefusedRequestMovesOnAndTheStationHearsTheWeightiestReason) {
  addPeers();
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  ASSERT_EQ(on(130).size(), 1u);
  receive(refusalFrom(kPeer1, kStation3, kShared, RouteRefuseReason::PATH_IS_BUSY, kRemotePod),
          130);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(131), std::vector<Bytes>{request(kRemotePod, kStation3, kShared, kShared)});
  receive(
      refusalFrom(kPeer2, kStation3, kShared, RouteRefuseReason::PATH_NOT_AVAILABLE, kRemotePod),
      131);
  ASSERT_EQ(sentAfter(3).size(), 3u);
  receive(refusalFrom(kPeer3, kStation3, kShared, RouteRefuseReason::UNSUPPORTED_MODE, kRemotePod),
          132);
  EXPECT_TRUE(idleSoon());
  // 6 outranks the later 5 and 3.
  EXPECT_EQ(on(3), std::vector<Bytes>{
                       refusal(kStation3, kShared, RouteRefuseReason::PATH_IS_BUSY, kRemotePod)});
}

TEST_F(RouteHandlerTest, AReasonSevenFromAnyPeerIsTheOneReported) {
  addPeers();
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(refusalFrom(kPeer1, kStation3, kShared, RouteRefuseReason::ZOR_BUSY, kRemotePod), 130);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  receive(refusalFrom(kPeer2, kStation3, kShared, RouteRefuseReason::PATH_IS_BUSY, kRemotePod),
          131);
  ASSERT_EQ(sentAfter(3).size(), 3u);
  receive(
      refusalFrom(kPeer3, kStation3, kShared, RouteRefuseReason::PATH_NOT_AVAILABLE, kRemotePod),
      132);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3), std::vector<Bytes>{
                       refusal(kStation3, kShared, RouteRefuseReason::ZOR_BUSY, kRemotePod)});
}

TEST_F(RouteHandlerTest, APrivateRefusalOfTheFirstPeerIsPassedBackAtOnce) {
  addPeers();
  receive(request(kRemotePod, kStation3, kShared, kPrivate), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(refusalFrom(kPeer1, kStation3, kPrivate, RouteRefuseReason::PRIVATE_REFUSED, kRemotePod),
          130);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3), std::vector<Bytes>{refusal(kStation3, kPrivate,
                                              RouteRefuseReason::PRIVATE_REFUSED, kRemotePod)});
  EXPECT_TRUE(on(131).empty());
  EXPECT_TRUE(on(132).empty());
}

TEST_F(RouteHandlerTest, PeerInformationIsExtendedForTheStation) {
  addPeers();
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(routeInfo(kStation3, kRemotePod, {0x01, 0x85, 0x02, 0x05}, kShared, kShared), 130);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(3),
            std::vector<Bytes>{routeInfo(kStation3, kRemotePod,
                                         {0x01, 0x85, 0x02, 0x05, 0x03, 0x01}, kShared, kShared)});
}

TEST_F(RouteHandlerTest, PeersThatDoNotReachThePodOrCarryAnotherAreSkipped) {
  addPeers();
  DynamicDB& db = unit_.db();
  db.remoteCipDisconnected(130, kRemotePod);  // the first no longer reaches it
  db.setLinkState(131, LinkState::USED);      // the second carries another pod
  db.setLinkCount(131, 1);
  db.setLinkUid(131, kPod);
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  EXPECT_EQ(on(132).size(), 1u);
  EXPECT_TRUE(on(130).empty());
  EXPECT_TRUE(on(131).empty());
}

TEST(RouteHandlerReasons, TheStationHearsTheReasonOfHighestPriority) {
  struct Case {
    std::vector<int32_t> reasons;
    int32_t told;
  } cases[] = {
      {{}, 0},     {{0, 0}, 0}, {{6, 5}, 6}, {{5, 6}, 6}, {{3, 5, 6}, 6}, {{6, 7, 1}, 7},
      {{1, 2}, 1}, {{2, 8}, 2}, {{8, 6}, 8}, {{4, 3}, 3}, {{4, 9}, 4},    {{0, 5, 0}, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RouteHandler::selectRefuseReason(c.reasons), c.told)
        << ::testing::PrintToString(c.reasons);
  }
}

// --- Queue, ageing and time-out ----------------------------------------------

TEST_F(RouteHandlerTest, TwoRequestsWaitBehindTheOneInProgressAndAFourthIsRefused) {
  receive(request(kPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(request(kPod, kStation4, kShared, kShared), 4);
  receive(request(kPod, kStation5, kShared, kShared), 5);
  receive(request(kCapablePod, kStation5, kShared, kPrivate), 5);
  // Refused at once, on the dispatch thread, with the video mode.
  ASSERT_EQ(on(5), std::vector<Bytes>{
                       refusal(kStation5, kPrivate, RouteRefuseReason::ZOR_BUSY, kCapablePod)});
  EXPECT_TRUE(handler_->isBusy());
  EXPECT_TRUE(on(4).empty());

  // Each waiting request is served once the one before it ends.
  receive(unlock(kPod), 3);
  ASSERT_EQ(sentAfter(4).size(), 4u);
  EXPECT_EQ(on(4).at(0)[3], 0x52);
  receive(unlock(kPod), 4);
  ASSERT_EQ(sentAfter(6).size(), 6u);
  EXPECT_EQ(on(5).at(1)[3], 0x52);
}

TEST_F(RouteHandlerTest, AnUnansweredRequestEndsAfterItsWindowAndIsCounted) {
  EepromTestImage eeprom(unit_.unit());
  receive(request(kPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  clock_.set(9999);
  EXPECT_TRUE(handler_->isBusy());
  clock_.set(10000);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(eeprom.at(EepromHandler::ROUTE_TIMEOUT_COUNTER), 1);
  EXPECT_EQ(unit_.sent.count(), 1u) << "nothing is sent when the window passes";
  // The next request is served.
  receive(request(kPod, kStation4, kShared, kShared), 4);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(4).at(0)[3], 0x52);
}

TEST_F(RouteHandlerTest, ARequestIsServedUpToTenSecondsOldAndDroppedAfter) {
  receive(request(kPod, kStation3, kShared, kShared), 3);  // in progress, from 0
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(request(kPod, kStation4, kShared, kShared), 4);  // waits from 0
  clock_.set(1);
  receive(request(kPod, kStation5, kShared, kShared), 5);  // waits from 1
  clock_.set(10000);
  // The first times out; the second is 10000 old and dropped unanswered;
  // the third, 9999 old, is served with a window of 1 ms.
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(5).size(), 1u);
  EXPECT_TRUE(on(4).empty());
  EXPECT_TRUE(handler_->isBusy());
  clock_.set(10001);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(eeprom_.counter(EepromHandler::ROUTE_TIMEOUT_COUNTER), 2);
  EXPECT_TRUE(on(4).empty());
}

// --- Answers that do not belong to the request in progress -------------------

TEST_F(RouteHandlerTest, ALateAnswerNeverReachesTheNextStation) {
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  clock_.set(10000);  // the pod answers too late
  ASSERT_TRUE(idleSoon());
  receive(request(kPod, kStation4, kShared, kShared), 4);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  ASSERT_TRUE(handler_->isBusy());

  // The old pod's answer for station 3: not from the locked port, dropped.
  receive(infoCip(kStation3, kCapablePod, kShared, kShared), 134);
  receive(refusalFrom(kCapablePod, kStation3, kShared, RouteRefuseReason::ZOR_BUSY, kCapablePod),
          134);
  EXPECT_TRUE(on(3).empty());
  EXPECT_EQ(on(4).size(), 1u);
  EXPECT_EQ(on(134).size(), 1u) << "only the request itself";
  EXPECT_TRUE(handler_->isBusy());
}

TEST_F(RouteHandlerTest, AnAnswerForAnotherStationOnTheLockedPortIsNotTaken) {
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(infoCip(kStation4, kCapablePod, kShared, kShared), 134);
  // Treated as information without a request: the pod is released.
  ASSERT_EQ(sentAfter(2).size(), 2u);
  EXPECT_EQ(on(134).back(), routePacket(0x55, kCapablePod, kOwn, {0}));
  receive(refusalFrom(kCapablePod, kStation4, kShared, RouteRefuseReason::ZOR_BUSY, kCapablePod),
          134);
  EXPECT_TRUE(on(3).empty());
  EXPECT_TRUE(on(4).empty());
  EXPECT_TRUE(handler_->isBusy());
}

TEST_F(RouteHandlerTest, InformationWithoutARequestReleasesAnAttachedPod) {
  receive(infoCip(kStation3, kCapablePod, kShared, kShared), 134);
  EXPECT_EQ(on(134), std::vector<Bytes>{routePacket(0x55, kCapablePod, kOwn, {0})});
  EXPECT_TRUE(on(3).empty());
  // A refusal without a request is ignored and not kept for the next one.
  receive(refusalFrom(kCapablePod, kStation3, kShared, RouteRefuseReason::ZOR_BUSY, kCapablePod),
          134);
  addPeers();
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  receive(refusalFrom(kPeer1, kStation3, kShared, 0, kRemotePod), 130);
  ASSERT_EQ(sentAfter(3).size(), 3u);
  receive(refusalFrom(kPeer2, kStation3, kShared, 0, kRemotePod), 131);
  ASSERT_EQ(sentAfter(4).size(), 4u);
  receive(refusalFrom(kPeer3, kStation3, kShared, RouteRefuseReason::UNSUPPORTED_MODE, kRemotePod),
          132);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3), std::vector<Bytes>{refusal(kStation3, kShared,
                                              RouteRefuseReason::UNSUPPORTED_MODE, kRemotePod)});
}

TEST_F(RouteHandlerTest, OnlyTheRequestingStationCanGiveItsRequestUp) {
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(unlock(kCapablePod), 4);
  EXPECT_TRUE(handler_->isBusy());
  receive(unlock(kCapablePod), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(134).back(), routePacket(0x55, kCapablePod, kOwn, {0}));
}

// --- Requesting-pod table and lifetime -----------------------------------------

TEST_F(RouteHandlerTest, ALostStationPortTakesItsRequestingPodEntriesWithIt) {
  handler_->setPortRequestingPod(3, kStation3);
  handler_->setPortRequestingPod(3, kStation5);  // relayed through the same port
  handler_->setPortRequestingPod(4, kStation4);
  handler_->kivPortLost(3);
  EXPECT_EQ(handler_->getPortRequestingPod(kStation3), 0);
  EXPECT_EQ(handler_->getPortRequestingPod(kStation5), 0);
  EXPECT_EQ(handler_->getPortRequestingPod(kStation4), 4);
  handler_->setPortRequestingPod(5, kStation4);  // asked again through another port
  EXPECT_EQ(handler_->getPortRequestingPod(kStation4), 5);
}

TEST_F(RouteHandlerTest, StoppingEndsTheThreadWhileARequestWaits) {
  receive(request(kPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(request(kPod, kStation4, kShared, kShared), 4);
  handler_.reset();  // returns: the wait and the queue are left
  EXPECT_EQ(unit_.sent.count(), 1u);
}

// --- Route completion ---------------------------------------------------------

TEST_F(RouteHandlerTest, AConfirmedRouteIsSwitchedRecordedAndThePodGranted) {
  DynamicDB& db = unit_.db();
  connect(kStation3, 3, kPod, kShared, kShared);
  // The first station watching a pod without switching capabilities holds
  // its keyboard and mouse; the pod itself is told nothing.
  EXPECT_EQ(input(3), "3 133 7");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kPod, kGrantedPort1));
  EXPECT_TRUE(on(133).empty());
  EXPECT_EQ(db.getSwitchedCipPort(3), 133);
  for (PortNumber port : {3, 133}) {
    EXPECT_EQ(users(port), 1) << port;
    EXPECT_EQ(db.getLinkState(port), LinkState::USED) << port;
    EXPECT_EQ(db.getLinkUid(port), kPod) << port;
  }
  EXPECT_TRUE(db.isKivUsingLink(kStation3, 133));
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"keep 133 on"});
  const std::optional<PodInfo> pod = handler_->findPodInfo(133);
  ASSERT_TRUE(pod);
  EXPECT_EQ(pod->pod, kStation3);
  EXPECT_EQ(pod->podPort, 3);

  // A second station shares the pod's video only.
  const size_t before = on(4).size();
  connect(kStation4, 4, kPod, kShared, kShared);
  EXPECT_EQ(input(4), "4 133 1");
  EXPECT_EQ(input(3), "3 133 7");
  for (const Bytes& packet : afterwards(4, before)) EXPECT_NE(packet[3], 0x57);
  EXPECT_EQ(users(133), 2);
  EXPECT_EQ(users(4), 1);
}

TEST_F(RouteHandlerTest, TheVideoModeSetsBothLinksAndKeyboardModeNoneLeavesThePod) {
  DynamicDB& db = unit_.db();
  struct Case {
    const Uid* station;
    PortNumber port;
    int32_t keymse;
    int32_t video;
    const char* crosspoint;
    int state;
  } cases[] = {
      {&kStation3, 3, RouteMode::NONE, RouteMode::NONE, "3 133 1", LinkState::USED},
      {&kStation4, 4, kPrivate, kPrivate, "4 133 7", LinkState::PRIV},
      {&kStation5, 5, kShared, RouteMode::BIOS, "5 133 7", LinkState::BIOS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crosspoint);
    connect(*c.station, c.port, kPod, c.keymse, c.video);
    EXPECT_EQ(input(c.port), c.crosspoint);
    EXPECT_EQ(db.getLinkState(c.port), c.state);
    EXPECT_EQ(db.getLinkState(133), c.state);
    EXPECT_EQ(users(133), 1);
    EXPECT_EQ(on(c.port).back()[3], c.keymse == RouteMode::NONE ? 0x52 : 0x57);
    receive(removal(kPod, *c.station, *c.station, kPod), c.port);
    EXPECT_EQ(input(c.port), std::to_string(c.port) + " 0 0");
  }
}

TEST_F(RouteHandlerTest, ConfirmingTheSameServerWithoutKeyboardGivesThePodUp) {
  connect(kStation3, 3, kPod, kShared, kShared);
  ASSERT_EQ(input(3), "3 133 7");
  connect(kStation3, 3, kPod, RouteMode::NONE, kShared);
  EXPECT_EQ(input(3), "3 133 1");
  EXPECT_FALSE(handler_->findPodInfo(133)->pod.isValid());
  EXPECT_EQ(users(133), 1) << "still the same one user";
  // Asking for it again: nobody holds it, it is given at once.
  receive(routePod(kPod, kStation3, kMatingCall), 3);
  EXPECT_EQ(input(3), "3 133 7");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kPod, kGrantedPort1));
}

TEST_F(RouteHandlerTest, AStationMovesFromAPeerSwitchToAnAttachedPod) {
  addPeers();
  DynamicDB& db = unit_.db();
  receive(request(kRemotePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  // The peer's path: the pod's port, its server port, its own port of the
  // link and this switch's port 130 (0x82).
  receive(routeInfo(kStation3, kRemotePod, {0x01, 0x85, 0x02, 0x82}, kShared, kShared), 130);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  receive(confirmation(on(3).back()), 3);
  EXPECT_EQ(input(3), "3 130 1") << "a pod behind a switch: video only here";
  EXPECT_EQ(on(130).back(), routeAdd(kRemotePod, kStation3, {0x01, 0x85, 0x02}, kShared, kShared));
  EXPECT_EQ(db.getLinkUid(130), kRemotePod);
  EXPECT_EQ(handler_->getPortRequestingPod(kStation3), 3);
  EXPECT_TRUE(idleSoon());

  connect(kStation3, 3, kPod, kShared, kShared);
  EXPECT_EQ(on(130).back(), removalFromSwitch(kPeer1, kStation3, kRemotePod));
  EXPECT_EQ(input(3), "3 133 7");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kPod, kGrantedPort1));
  EXPECT_EQ(users(130), 0);
  EXPECT_EQ(db.getLinkState(130), LinkState::UNUSED);
  EXPECT_EQ(users(3), 1);
  EXPECT_EQ(db.getLinkUid(3), kPod);
  EXPECT_TRUE(on(133).empty()) << "no RouteAdd to a pod without switching capabilities";
}

TEST_F(RouteHandlerTest, ARouteToACapablePodIsSwitchedForVideoAndPassedOn) {
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(infoCip(kStation3, kCapablePod, kShared, kShared), 134);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  receive(confirmation(on(3).back()), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(input(3), "3 134 1");
  EXPECT_EQ(on(134).back(), routeAdd(kCapablePod, kStation3, {0x02}, kShared, kShared));
  EXPECT_EQ(on(3).size(), 1u) << "the pod grants itself";
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"keep 134 on"});

  // The station asks for the keyboard and mouse: the pod is asked and its
  // answer relayed.
  receive(routePod(kCapablePod, kStation3, kMatingCall), 3);
  EXPECT_EQ(on(134).back(), routePod(kCapablePod, kStation3, kMatingCall));
  receive(routePod(kStation3, kCapablePod, kGrantedPort1), 134);
  EXPECT_EQ(input(3), "3 134 7");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kCapablePod, kGrantedPort1));
  receive(routePod(kStation3, kCapablePod, kNoActiveUser), 134);
  EXPECT_EQ(input(3), "3 134 1");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kCapablePod, kNoActiveUser));
  EXPECT_FALSE(handler_->findPodInfo(134)->pod.isValid());

  // Its removal is passed on to the pod.
  receive(removal(kCapablePod, kStation3, kStation3, kCapablePod), 3);
  EXPECT_EQ(input(3), "3 0 0");
  EXPECT_EQ(on(134).back(), removalFromSwitch(kCapablePod, kStation3, kCapablePod));
}

TEST_F(RouteHandlerTest, APodReplyGoesBackThroughThePortTheStationAskedThrough) {
  // Station 3's requests come through port 5 (a switch above).
  ASSERT_TRUE(SwitchHandler::instance().addSwitch(5, 134, false));
  unit_.db().addSwitch(5, 134);
  handler_->setPortRequestingPod(5, kStation3);
  receive(routePod(kStation3, kCapablePod, kGrantedPort1), 134);
  EXPECT_EQ(input(5), "5 134 7");
  EXPECT_EQ(on(5), std::vector<Bytes>{routePod(kStation3, kCapablePod, kGrantedPort1)});
  EXPECT_TRUE(on(3).empty());
  // A reply from a server port the station is not switched to is not
  // taken.
  receive(routePod(kStation3, kCapablePod, kNoActiveUser), 133);
  EXPECT_EQ(input(5), "5 134 7");
  EXPECT_EQ(on(5).size(), 1u);
}

// --- What a confirmation must not do ------------------------------------------

TEST_F(RouteHandlerTest, ARouteAddWithoutItsRequestIsRemovedAndChangesNothing) {
  DynamicDB& db = unit_.db();
  receive(routeAdd(kPod, kStation3, {0x01, 0x85, 0x03, 0x01}, kShared, kShared), 3);
  EXPECT_EQ(on(3), std::vector<Bytes>{removalFromSwitch(kStation3, kStation3, kPod)});
  EXPECT_EQ(input(3), "3 0 0");
  EXPECT_FALSE(db.isKivPortSwitched(3));

  // Station 3's request is in progress; station 4 confirms the same pod.
  receive(request(kPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(2).size(), 2u);
  receive(routeAdd(kPod, kStation4, {0x01, 0x85, 0x04, 0x01}, kShared, kShared), 4);
  EXPECT_EQ(on(4), std::vector<Bytes>{removalFromSwitch(kStation4, kStation4, kPod)});
  EXPECT_EQ(input(4), "4 0 0");
  EXPECT_TRUE(handler_->isBusy()) << "station 3's request goes on";
  receive(confirmation(on(3).back()), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(input(3), "3 133 7");
}

TEST_F(RouteHandlerTest, RefusedConfirmationsEndTheRequestAndChangeNothing) {
  DynamicDB& db = unit_.db();
  struct Case {
    const char* what;
    Bytes path;
    int32_t keymse;
  } cases[] = {
      {"a server port the pod is not on", {0x01, 0x86, 0x03, 0x01}, kShared},
      {"a keyboard mode without a crosspoint setting", {0x01, 0x85, 0x03, 0x01}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit_.sent.clear();
    receive(request(kPod, kStation3, kShared, kShared), 3);
    ASSERT_EQ(sentAfter(1).size(), 1u);
    testing::internal::CaptureStdout();
    receive(routeAdd(kPod, kStation3, c.path, c.keymse, kShared), 3);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(idleSoon());
    EXPECT_EQ(on(3).back(), removalFromSwitch(kStation3, kStation3, kPod));
    EXPECT_EQ(input(3), "3 0 0");
    EXPECT_FALSE(db.isKivPortSwitched(3));
    EXPECT_EQ(users(133), 0);
  }
}

TEST_F(RouteHandlerTest, AFailedSwitchLeavesTheDatabaseAsTheInputShows) {
  DynamicDB& db = unit_.db();
  platform::FaultRule noDriver{platform::FaultOp::Open, "/dev/ms", 0, 0, -1, ENODEV};
  unit_.unit().faults().add(noDriver);
  receive(request(kPod, kStation3, kShared, kShared), 3);
  ASSERT_EQ(sentAfter(1).size(), 1u);
  receive(confirmation(on(3).back()), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(on(3).back(), removalFromSwitch(kStation3, kStation3, kPod));
  EXPECT_FALSE(db.isKivPortSwitched(3));
  EXPECT_EQ(users(3), 0);
  EXPECT_EQ(users(133), 0);
  EXPECT_FALSE(handler_->findPodInfo(133)) << "no pod granted";
  unit_.unit().faults().clear();

  // On pod 133, station 3 moves to the capable pod: the old connection is
  // removed but the new one cannot be added.
  connect(kStation3, 3, kPod, kShared, kShared);
  ASSERT_EQ(input(3), "3 133 7");
  receive(request(kCapablePod, kStation3, kShared, kShared), 3);
  ASSERT_TRUE(waitUntil([&] { return on(134).size() == 1; }, kWaitMs));
  receive(infoCip(kStation3, kCapablePod, kShared, kShared), 134);
  ASSERT_TRUE(waitUntil([&] { return on(3).back()[3] == 0x52; }, kWaitMs));
  const size_t before = on(3).size();
  unit_.unit().faults().add(
      {platform::FaultOp::Ioctl, "/dev/ms", platform::req::kMsAdd, 0, 1, EIO});
  receive(confirmation(on(3).back()), 3);
  EXPECT_TRUE(idleSoon());
  EXPECT_EQ(input(3), "3 0 0");
  EXPECT_EQ(afterwards(3, before),
            std::vector<Bytes>{removalFromSwitch(kStation3, kStation3, kCapablePod)});
  EXPECT_FALSE(db.isKivPortSwitched(3)) << "the input lost its old route";
  EXPECT_EQ(users(3), 0);
  EXPECT_EQ(users(133), 0);
  EXPECT_FALSE(db.isKivUsingLink(kStation3, 133));
  EXPECT_EQ(on(134).size(), 1u) << "no RouteAdd for a route that was not made";
}

// --- Removal ---------------------------------------------------------------------

TEST_F(RouteHandlerTest, StationsLeaveAPodOneByOne) {
  connect(kStation3, 3, kPod, kShared, kShared);
  connect(kStation4, 4, kPod, kShared, kShared);
  links_.clear();
  receive(removal(kPod, kStation3, kStation3, kPod), 3);
  EXPECT_EQ(input(3), "3 0 0");
  EXPECT_EQ(input(4), "4 133 1");
  EXPECT_FALSE(handler_->findPodInfo(133)->pod.isValid()) << "the holder left";
  EXPECT_EQ(users(133), 1);
  EXPECT_TRUE(links_.lines().empty()) << "the pod is still in use";
  receive(removal(kPod, kStation4, kStation4, kPod), 4);
  EXPECT_EQ(input(4), "4 0 0");
  EXPECT_EQ(users(133), 0);
  EXPECT_EQ(links_.lines(), std::vector<std::string>{"keep 133 off"});
  EXPECT_TRUE(on(133).empty());
  // A removal of a route that is not switched changes nothing.
  receive(removal(kPod, kStation4, kStation4, kPod), 4);
  EXPECT_EQ(users(4), 0);
}

TEST_F(RouteHandlerTest, OnlyAStationOnTheRouteCountsItsLinksDown) {
  DynamicDB& db = unit_.db();
  connect(kStation3, 3, kPod, kShared, kShared);
  connect(kStation4, 4, kPod, kShared, kShared);
  // Station 4 names station 3: not through its port.
  receive(removal(kPod, kStation4, kStation3, kPod), 4);
  EXPECT_EQ(users(133), 2);
  EXPECT_EQ(users(3), 1);
  EXPECT_EQ(input(4), "4 133 1");
  EXPECT_EQ(input(3), "3 133 7");
  // A count that went wrong does not keep the input switched.
  db.setLinkCount(4, 0);
  receive(removal(kPod, kStation4, kStation4, kPod), 4);
  EXPECT_EQ(input(4), "4 0 0");
  EXPECT_FALSE(db.isKivPortSwitched(4));
}

TEST_F(RouteHandlerTest, APodRemovingItsRoutesDropsEveryStation) {
  DynamicDB& db = unit_.db();
  connect(kStation3, 3, kPod, kShared, kShared);
  connect(kStation4, 4, kPod, kShared, kShared);
  connect(kStation5, 5, kPod, kShared, kShared);
  // A second station uses the link of port 5 (relayed by a switch above).
  const Uid relayed(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x77, 0x40, 0x10);
  db.addKivUsingLink(relayed, 5, 133);
  db.incrementLinkCount(5);
  db.incrementLinkCount(133);
  receive(removal(kOwn, kPod, kStation3, kPod), 133);
  for (PortNumber port : {3, 4, 5}) {
    EXPECT_EQ(input(port), std::to_string(port) + " 0 0");
    const Uid station = db.getDeviceUid(port);
    EXPECT_EQ(on(port).back(), removalFromSwitch(station, station, kPod)) << port;
    EXPECT_EQ(users(port), 0) << port;
  }
  EXPECT_EQ(users(133), 0);
  EXPECT_FALSE(handler_->findPodInfo(133)->pod.isValid());
  const size_t sent = unit_.sent.count();
  receive(removal(kOwn, kPod, kStation3, kPod), 133);
  EXPECT_EQ(unit_.sent.count(), sent) << "a repeat changes nothing";
}

// --- The switch hands a pod over -------------------------------------------------

TEST_F(RouteHandlerTest, ThePodChangesHandsOnlyWhenNobodyIsActiveOnIt) {
  connect(kStation3, 3, kPod, kShared, kShared);
  connect(kStation4, 4, kPod, kShared, kShared);
  const size_t on3 = on(3).size();
  const size_t on4 = on(4).size();
  receive(routePod(kPod, kStation4, kMatingCall), 4);
  EXPECT_EQ(on(133), std::vector<Bytes>{kCipStatusGet});
  // Someone is active on the pod: nothing changes, nobody is told.
  receive(cipReply(1), 133);
  EXPECT_EQ(input(3), "3 133 7");
  EXPECT_EQ(input(4), "4 133 1");
  EXPECT_EQ(on(4).size(), on4);
  // Nobody is: the pod moves to station 4.
  receive(cipReply(0), 133);
  EXPECT_EQ(input(3), "3 133 1");
  EXPECT_EQ(input(4), "4 133 7");
  EXPECT_EQ(afterwards(4, on4), std::vector<Bytes>{routePod(kStation4, kPod, kGrantedPort1)});
  EXPECT_EQ(afterwards(3, on3), std::vector<Bytes>{routePod(kStation3, kPod, kNoActiveUser)});
  const std::optional<PodInfo> pod = handler_->findPodInfo(133);
  EXPECT_EQ(pod->pod, kStation4);
  EXPECT_EQ(pod->podPort, 4);
  // A reply nobody asked for changes nothing.
  receive(cipReply(0), 133);
  EXPECT_EQ(on(4).size(), on4 + 1);
  EXPECT_EQ(on(3).size(), on3 + 1);

  // The holder asks again: asked, granted again, nothing to swap.
  receive(routePod(kPod, kStation4, kMatingCall), 4);
  receive(cipReply(0), 133);
  EXPECT_EQ(afterwards(4, on4 + 1), std::vector<Bytes>{routePod(kStation4, kPod, kGrantedPort1)});
  EXPECT_EQ(on(3).size(), on3 + 1);
  EXPECT_EQ(input(4), "4 133 7");
}

TEST_F(RouteHandlerTest, APodNobodyHoldsIsGivenAtOnce) {
  connect(kStation3, 3, kPod, RouteMode::NONE, kShared);
  ASSERT_EQ(input(3), "3 133 1");
  receive(routePod(kPod, kStation3, kMatingCall), 3);
  EXPECT_EQ(input(3), "3 133 7");
  EXPECT_EQ(on(3).back(), routePod(kStation3, kPod, kGrantedPort1));
  EXPECT_TRUE(on(133).empty());
  EXPECT_EQ(handler_->findPodInfo(133)->podPort, 3);
  // A station whose input is not switched gets nothing.
  receive(routePod(kPod, kStation4, kMatingCall), 4);
  EXPECT_TRUE(on(4).empty());
}

TEST_F(RouteHandlerTest, AHandoverGrantsOnlyWhatTheCrosspointDid) {
  DynamicDB& db = unit_.db();
  // Inputs 3 (with the pod) and 4 switched to the pod, with no record of
  // who holds it.
  SwitchHandler& crosspoint = SwitchHandler::instance();
  ASSERT_TRUE(crosspoint.addSwitch(3, 133, true));
  ASSERT_TRUE(crosspoint.addSwitch(4, 133, false));
  db.addSwitch(3, 133);
  db.addSwitch(4, 133);
  receive(routePod(kPod, kStation4, kMatingCall), 4);
  ASSERT_EQ(on(133), std::vector<Bytes>{kCipStatusGet});

  // The crosspoint refuses the change: no grant.
  unit_.unit().faults().add(
      {platform::FaultOp::Ioctl, "/dev/ms", platform::req::kMsChangePod, 0, -1, EIO});
  receive(cipReply(0), 133);
  EXPECT_TRUE(on(4).empty());
  EXPECT_EQ(input(4), "4 133 1");
  unit_.unit().faults().clear();

  // Station 4's input no longer shows the pod: its pending handover ends.
  db.removeSwitch(4);
  receive(cipReply(0), 133);
  EXPECT_TRUE(on(4).empty());
  db.addSwitch(4, 133);
  receive(cipReply(0), 133);
  EXPECT_TRUE(on(4).empty()) << "no CipStatus pending any more";

  // Asked again, the pod moves; nobody was recorded as its holder, so
  // nobody is told it is gone.
  receive(routePod(kPod, kStation4, kMatingCall), 4);
  receive(cipReply(0), 133);
  EXPECT_EQ(input(3), "3 133 1");
  EXPECT_EQ(input(4), "4 133 7");
  EXPECT_EQ(on(4), std::vector<Bytes>{routePod(kStation4, kPod, kGrantedPort1)});
  EXPECT_TRUE(on(3).empty());
}

// --- Clean-up when devices go away -------------------------------------------------

TEST_F(RouteHandlerTest, CleanUpOperationsForgetPodRecordsAndInputs) {
  DynamicDB& db = unit_.db();
  connect(kStation3, 3, kPod, kShared, kShared);
  connect(kStation4, 4, kPod, kShared, kShared);
  handler_->clearPodUser(133, kStation4);
  EXPECT_EQ(handler_->findPodInfo(133)->pod, kStation3) << "station 4 did not hold it";
  handler_->clearPodUser(133, kStation3);
  EXPECT_FALSE(handler_->findPodInfo(133)->pod.isValid());
  handler_->removeSavedPodData(3);  // through the server port it is switched to
  EXPECT_FALSE(handler_->findPodInfo(133));

  handler_->disconnectInputsSwitchedTo(133);
  EXPECT_EQ(input(3), "3 0 0");
  EXPECT_EQ(input(4), "4 0 0");
  EXPECT_FALSE(db.isCipPortSwitched(133));
  EXPECT_EQ(users(3), 0);
  EXPECT_EQ(users(4), 0);
  EXPECT_FALSE(db.isKivUsingLink(kStation3, 133));
}

// Routes made and removed on the dispatch thread while device loss takes
// inputs down on its own thread: each holds the handler, so the crosspoint
// and the switch table always agree.
TEST_F(RouteHandlerTest, RoutesAndTheirCleanUpNeverInterleave) {
  DynamicDB& db = unit_.db();
  std::atomic<bool> running{true};
  std::thread loss([&] {
    for (int i = 0; i < 200 && running; ++i) {
      handler_->disconnectInputsSwitchedTo(133);
      handler_->removeSavedPodData(133);
      handler_->clearPodUser(133, kStation3);
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 20; ++i) {
    const size_t before = unit_.sent.count();
    receive(request(kPod, kStation3, kShared, kShared), 3);
    const std::vector<CaptureTransmitter::Sent> sent = sentAfter(before + 1);
    if (sent.size() > before && sent.back().bytes[3] == 0x52)
      receive(confirmation(sent.back().bytes), 3);
    ASSERT_TRUE(idleSoon());
    receive(removal(kPod, kStation3, kStation3, kPod), 3);
  }
  running = false;
  loss.join();
  const bool switched = db.isKivPortSwitched(3);
  EXPECT_EQ(input(3) != "3 0 0", switched) << input(3);
}

}  // namespace
}  // namespace route_handler_test
