// The route handler in process: route packets go through the whole packet
// factory of a simulated unit to a handler whose thread runs, over a device
// database the tests fill, a unit clock they move by hand and a transmitter
// that records what leaves.
#include "matrixapp/switching/RouteHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "matrixapp/testing/EepromTestImage.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ManualClock.h"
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

Bytes routeInfo(const Uid& kiv, const Uid& cip, Bytes path, int32_t keymse, int32_t video) {
  path.resize(8, 0);
  path.push_back(uint8_t(keymse));
  path.push_back(uint8_t(video));
  return routePacket(0x52, kiv, cip, path);
}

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
    handler_->start();
  }
  ~RouteHandlerTest() override { handler_.reset(); }

  // Packets of the stations, pods and peers, as the dispatch thread hands
  // them over.
  void receive(const Bytes& packet, PortNumber port) { unit_.receive(packet, port); }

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
  ManualClock clock_;
  EepromHandler eeprom_;
  std::unique_ptr<RouteHandler> handler_ = std::make_unique<RouteHandler>(
      unit_.db(), SwitchHandler::instance(), eeprom_, clock_, &unit_.sent);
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

}  // namespace
}  // namespace route_handler_test
