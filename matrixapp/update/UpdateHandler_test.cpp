// The update coordinator's cycle on a hand-moved unit clock: replies, state
// changes, which handler gets what, the timers and the upload folder.
#include "matrixapp/update/UpdateHandler.h"

#include <gtest/gtest.h>

#include <fstream>

#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/UpdatePackets.h"
#include "matrixapp/testing/FactoryUnit.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/WaitUntil.h"
#include "matrixapp/update/UpdatePacketHandler.h"

namespace update_handler_test {
namespace {

const Uid kOwn = FactoryUnit::kOwnUid;
// receive() stamps this Uid on each packet as its sender, which is why the expected replies carry
// it ahead of kOwn.
const Uid kManagement(0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x70, 0x00);
const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x23, 0x10, 0x10);

// A Control request of the management application (21 bytes, purpose at
// byte 20).
class ControlRequest : public UidPacket {
 public:
  explicit ControlRequest(uint8_t purpose)
      : UidPacket(kApplicationAddress, 0x45), purpose_(purpose) {
    setLength(21);
  }
  int process() override { return 1; }
  size_t getSize() const override { return 21; }
  void byteize(uint8_t* out) const override {
    // The header takes 4 bytes and the two Uids 8 each, so the purpose follows at index 20 and the
    // total is the 21 given to setLength().
    writeHeaderAndUids(out);
    out[20] = purpose_;
  }
  void print(std::ostream&, uint32_t) const override {}

 private:
  uint8_t purpose_;
};

// A per-kind handler that takes everything or nothing and records what it
// was offered.
class FakeHandler : public UpdatePacketHandler {
 public:
  bool handle(const Packet& packet) override {
    // Recorded before the answer is given, so a packet the handler declines shows up in the list
    // as well.
    offered.push_back(packet.type());
    return takes;
  }
  bool isUpdateComplete() override { return complete; }

  // Tests flip these two between packets to play a handler that accepts, declines or has finished.
  bool takes = false;
  bool complete = false;
  std::vector<uint32_t> offered;
};

// The cycle answers a control request with its purpose plus one: 145 with 146, 147 with 148. The
// 18 matches the bytes that come after it: one type byte, 16 of Uids and the purpose.
Bytes controlReply(uint8_t purpose) {
  return concat({{0x60, 0x60, 18, 0x45}, uidBytes(kManagement), uidBytes(kOwn), {purpose}});
}

// Expected when a 145 comes too soon after the last one, and also when it comes during a running
// update.
Bytes refusal() {
  return concat({{0x00, 19, 0xFF, 0x4E}, uidBytes(kManagement), uidBytes(kOwn), {144, 1}});
}

class UpdateHandlerTest : public ::testing::Test {
 protected:
  // Hands `packet`, as if from the management application over TCP, to
  // the coordinator; what it sent back.
  std::vector<Bytes> receive(UidPacket& packet) {
    packet.setUids(kOwn, kManagement);
    packet.setPort(kTcpPort);
    // Forgets earlier traffic, so the result holds only what this packet caused. Anything sent
    // later by another thread is missing from it and has to be read from unit_.sent.
    unit_.sent.clear();
    EXPECT_TRUE(coordinator_.handle(packet));
    return unit_.sent.sentOn(kTcpPort);
  }
  std::vector<Bytes> control(uint8_t purpose) {
    ControlRequest request(purpose);
    return receive(request);
  }
  std::vector<Bytes> startUpgrade(const Uid& target) {
    SoftwareUpgradeZor start(kOwn, 149, target);
    return receive(start);
  }
  std::vector<Bytes> list(uint8_t purpose) {
    // The list names kStation alone. Tests pass 149 to start a list and 152 to ask for its
    // results.
    SoftwareUpdateMultipleNetZor request(kOwn, purpose, true, {kStation});
    return receive(request);
  }
  std::vector<Bytes> statusRequest() {
    SoftwareUpdateStatusZor request(kOwn, GET, 0, 0);
    return receive(request);
  }
  // Runs the cycle up to PENDING.
  void uploadDone() {
    // 145 opens the file transfer and 147 closes it; both replies are checked so that a test built
    // on PENDING does not start from a wrong state.
    ASSERT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
    ASSERT_EQ(control(147), std::vector<Bytes>{controlReply(148)});
    ASSERT_EQ(coordinator_.state(), UpdateHandlerState::PENDING);
  }
  void upload(const char* name) {
    // Writes straight into the unit's upload folder in place of a real transfer. The content must
    // not be empty, since uploaded() takes an empty read for a missing file.
    std::ofstream(unit_.unit().file(std::string("home/adminupgrade_user/") + name)) << "image";
  }
  bool uploaded(const char* name) {
    return !unit_.unit().readFile(std::string("home/adminupgrade_user/") + name).empty();
  }
  bool becomes(UpdateHandlerState state) {
    // The timer thread changes the state some time after the clock was moved, so an expected
    // expiry is polled for instead of checked at once.
    return waitUntil([&] { return coordinator_.state() == state; });
  }
  // Gives the timer thread time to look at the clock.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  // Members are destroyed in reverse order, so the coordinator goes first, while the clock, the
  // handlers and the unit it works with still exist.
  FactoryUnit unit_{registerUpdatePackets};
  ManualClock clock_;
  FakeHandler pods_;
  FakeHandler stations_;
  FakeHandler switch_;
  // The order of this list matters to the tests: a start is offered to the pods, then the
  // stations, then the switch.
  UpdateHandler coordinator_{clock_, {&pods_, &stations_, &switch_}};
};

// Walks IDLE, FILE_TRANSFER, PENDING, IN_PROGRESS, COMPLETE and back to IDLE, with the stations'
// handler as the one that takes the update.
TEST_F(UpdateHandlerTest, AWholeCycle) {
  upload("old");
  EXPECT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::FILE_TRANSFER);
  EXPECT_FALSE(uploaded("old")) << "what an earlier upload left is deleted";
  upload("kivapp");
  EXPECT_EQ(control(147), std::vector<Bytes>{controlReply(148)});
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::PENDING);

  // The pods' handler still declines, so the start passes it and stops at the stations; the switch
  // is not asked.
  stations_.takes = true;
  EXPECT_TRUE(startUpgrade(kStation).empty()) << "the handler answers";
  EXPECT_EQ(pods_.offered, std::vector<uint32_t>{0x4D}) << "pods are offered a start first";
  EXPECT_EQ(stations_.offered, std::vector<uint32_t>{0x4D});
  EXPECT_TRUE(switch_.offered.empty());
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS);
  // Nothing should happen here, and that cannot be polled for; settle() gives a wrongly armed
  // timer the chance to fire before the state is checked.
  clock_.advance(UpdateHandler::kFileTransferMs);
  settle();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS) << "no time limit";

  statusRequest();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS);
  // The fake's flag changes nothing by itself; the coordinator moves to COMPLETE while handling
  // the status request that follows.
  stations_.complete = true;
  statusRequest();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::COMPLETE);
  statusRequest();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::COMPLETE);
  list(152);
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
  // One start, three status requests and one results request: after taking the start, the handler
  // is offered the rest, including the packet that ends the cycle.
  EXPECT_EQ(stations_.offered, (std::vector<uint32_t>{0x4D, 0x44, 0x44, 0x44, 0x4E}));
  EXPECT_TRUE(uploaded("kivapp")) << "the handlers delete what they used";
  // Moves past the limit of COMPLETE. A timer left running would empty the folder, so the
  // surviving file shows that it was stopped.
  clock_.advance(UpdateHandler::kCompleteMs);
  settle();
  EXPECT_TRUE(uploaded("kivapp")) << "the timer was stopped";
}

TEST_F(UpdateHandlerTest, ASecondStartWithinThirtySecondsIsRefusedAndTheFirstTimerRuns) {
  EXPECT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
  // Exactly the gap is still too early; the next test advances one millisecond more and is
  // accepted.
  clock_.advance(UpdateHandler::kRestartGapMs);
  EXPECT_EQ(control(145), std::vector<Bytes>{refusal()});
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::FILE_TRANSFER);
  upload("cipapp");
  // Together with the first advance this makes exactly kFileTransferMs since the first start, so
  // the expiry comes only if the refused start left the timer alone.
  clock_.advance(UpdateHandler::kFileTransferMs - UpdateHandler::kRestartGapMs);
  ASSERT_TRUE(becomes(UpdateHandlerState::IDLE));
  EXPECT_FALSE(uploaded("cipapp")) << "the expiry empties the upload folder";
}

TEST_F(UpdateHandlerTest, AStartAfterThirtyQuietSecondsBeginsANewCycle) {
  EXPECT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
  clock_.advance(UpdateHandler::kRestartGapMs + 1);
  upload("cipapp");
  EXPECT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
  // An accepted restart empties the folder just as a first start does, hence the second upload
  // below.
  EXPECT_FALSE(uploaded("cipapp"));
  upload("cipapp");
  // Now kFileTransferMs + 1 has passed since the first start, but only kFileTransferMs -
  // kRestartGapMs since the second. The first deadline would have fired by now.
  clock_.advance(UpdateHandler::kFileTransferMs - UpdateHandler::kRestartGapMs);
  settle();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::FILE_TRANSFER) << "the timer was restarted";
  EXPECT_TRUE(uploaded("cipapp"));
  // Fills up the full kFileTransferMs since the second start, so the restarted timer expires.
  clock_.advance(UpdateHandler::kRestartGapMs);
  EXPECT_TRUE(becomes(UpdateHandlerState::IDLE));
}

TEST_F(UpdateHandlerTest, AStartNoHandlerTakesIsAnsweredForOneDeviceOnly) {
  uploadDone();
  upload("kivapp");
  // No fake takes anything here, so the coordinator answers itself with result 1 and the target.
  // The 26 matches the bytes after it: 1 of type, 16 of Uids, 1 of result and 8 of target.
  EXPECT_EQ(startUpgrade(kStation), std::vector<Bytes>{concat({{0x60, 0x60, 26, 0x4D},
                                                               uidBytes(kManagement),
                                                               uidBytes(kOwn),
                                                               {1},
                                                               uidBytes(kStation)})});
  EXPECT_EQ(switch_.offered, std::vector<uint32_t>{0x4D}) << "all three were offered it";
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
  EXPECT_FALSE(uploaded("kivapp"));

  uploadDone();
  EXPECT_TRUE(list(149).empty()) << "a list nobody takes is not answered";
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
}

// Each packet here comes in a state that has no use for it. receive() still expects handle() to
// return true, so being ignored shows only in the empty reply and the unchanged state.
TEST_F(UpdateHandlerTest, UnexpectedPacketsAreOnlyLogged) {
  EXPECT_TRUE(control(147).empty()) << "STOP FTP in IDLE";
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
  control(145);
  EXPECT_TRUE(startUpgrade(kPod).empty());
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::FILE_TRANSFER);
  control(147);
  // The first 147 has already led to PENDING, so a second one is out of place.
  EXPECT_TRUE(control(147).empty());
  EXPECT_TRUE(statusRequest().empty());
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::PENDING);
  EXPECT_TRUE(pods_.offered.empty());
}

TEST_F(UpdateHandlerTest, NoStartWithinTenSecondsEndsTheCycle) {
  uploadDone();
  upload("cipapp");
  clock_.advance(UpdateHandler::kPendingMs);
  ASSERT_TRUE(becomes(UpdateHandlerState::IDLE));
  EXPECT_FALSE(uploaded("cipapp"));
  // The handler would accept now, so its empty list proves that it was not asked, rather than that
  // it declined.
  pods_.takes = true;
  EXPECT_TRUE(startUpgrade(kPod).empty());
  EXPECT_TRUE(pods_.offered.empty()) << "a late start is only logged";
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
}

TEST_F(UpdateHandlerTest, AnyOtherPacketEndsACompleteCycleAndANewCycleRearmsTheTimer) {
  uploadDone();
  pods_.takes = true;
  pods_.complete = true;
  startUpgrade(kPod);
  statusRequest();
  ASSERT_EQ(coordinator_.state(), UpdateHandlerState::COMPLETE);
  TransferSendZor sector(1, 0, {3, 19, 0, 1});
  // Handed over directly, without receive(), because only the change of state matters and no reply
  // is looked at.
  EXPECT_TRUE(coordinator_.handle(sector));
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
  list(152);
  // Neither the sector nor the late results request was passed on: the handler saw just the start
  // and the status request.
  EXPECT_EQ(pods_.offered, (std::vector<uint32_t>{0x4D, 0x44})) << "GET_RESULTS only logged";

  // The clock has not moved since the previous 145, yet this one is accepted: the restart gap does
  // not hold once the cycle has ended.
  EXPECT_EQ(control(145), std::vector<Bytes>{controlReply(146)});
  upload("cipapp");
  // Enough for a leftover COMPLETE timer to fire but not for the new transfer timer, so the test
  // needs kCompleteMs to be shorter than kFileTransferMs.
  clock_.advance(UpdateHandler::kCompleteMs);
  settle();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::FILE_TRANSFER)
      << "the old deadline does not fire after the new cycle armed the timer";
  EXPECT_TRUE(uploaded("cipapp"));
}

}  // namespace
}  // namespace update_handler_test

namespace update_handler_test {
namespace {

// The unit's own upgrade answers from its worker: the flash stand-in of the
// simulated unit succeeds.
TEST_F(UpdateHandlerTest, AnUpgradeOfTheUnitItselfEndsTheCycleAndKeepsTheFiles) {
  uploadDone();
  upload("kernel");
  startUpgrade(kOwn);
  // The cycle ends as soon as the start is handed over; the upgrade itself goes on in the worker.
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
  // The worker answers in its own time. The checks below rely on its TCP and event packets being
  // out once the SNMP one is seen.
  ASSERT_TRUE(waitUntil([&] { return unit_.sent.sentOn(kSnmpPort).size() == 1; }));
  EXPECT_EQ(
      unit_.sent.sentOn(kTcpPort),
      std::vector<Bytes>{concat(
          {{0x60, 0x60, 26, 0x4D}, uidBytes(kManagement), uidBytes(kOwn), {0}, uidBytes(kOwn)})});
  EXPECT_EQ(unit_.sent.sentOn(kEventPort).size(), 1u);
  EXPECT_TRUE(pods_.offered.empty() && stations_.offered.empty() && switch_.offered.empty());
  // Other ways back to IDLE empty the folder, but here the worker needs the files, as the flash
  // command in the log names that folder.
  EXPECT_TRUE(uploaded("kernel"));
  EXPECT_NE(
      unit_.unit().readFile("var/log/commands.log").find("/bin/flash /home/adminupgrade_user"),
      std::string::npos);
}

}  // namespace
}  // namespace update_handler_test

namespace update_handler_test {
namespace {

// The same layout as the answer to a start nobody takes, with the result left open: 8 and 34 are
// the busy results the tests below expect.
Bytes upgradeEnded(uint8_t result, const Uid& target) {
  return concat(
      {{0x60, 0x60, 26, 0x4D}, uidBytes(kManagement), uidBytes(kOwn), {result}, uidBytes(target)});
}

// Differs from refusal() only in the last pair, 153 instead of 144; it answers a list, which has
// no single target to report on.
Bytes busy() {
  return concat({{0x00, 19, 0xFF, 0x4E}, uidBytes(kManagement), uidBytes(kOwn), {153, 1}});
}

// While a pod update runs, the handler that took it leaves every other
// start; each is answered busy as a second start of its kind is, the
// unit's own upgrade included, and the update goes on to its end.
TEST_F(UpdateHandlerTest, StartsAnUpdateUnderWayLeavesAreBusyAndTheUpdateGoesOn) {
  uploadDone();
  upload("cipupdate.tar");
  pods_.takes = true;
  ASSERT_TRUE(startUpgrade(kPod).empty());
  ASSERT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS);
  // Plays a real handler in mid-update, which declines starts that are not its own.
  pods_.takes = false;

  EXPECT_EQ(startUpgrade(kOwn), std::vector<Bytes>{upgradeEnded(8, kOwn)}) << "the unit itself";
  EXPECT_EQ(startUpgrade(kStation), std::vector<Bytes>{upgradeEnded(8, kStation)});
  EXPECT_EQ(list(149), std::vector<Bytes>{busy()}) << "a station list";
  EXPECT_EQ(control(145), std::vector<Bytes>{refusal()}) << "no new file transfer";
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS);
  EXPECT_TRUE(uploaded("cipupdate.tar"));
  EXPECT_EQ(unit_.unit().readFile("var/log/commands.log").find("/bin/flash"), std::string::npos)
      << "the unit is not flashed";
  // The other handlers are not even offered a start during the update, so none of them can begin a
  // second one.
  EXPECT_TRUE(stations_.offered.empty() && switch_.offered.empty());

  // Taking packets again lets the status request reach the running update, which then reports its
  // end.
  pods_.takes = true;
  pods_.complete = true;
  statusRequest();
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::COMPLETE) << "the pod update reports on";
  list(152);
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IDLE);
}

TEST_F(UpdateHandlerTest, APodStartWhileStationsAreUpdatedIsBusy) {
  uploadDone();
  stations_.takes = true;
  ASSERT_TRUE(startUpgrade(kStation).empty());
  stations_.takes = false;
  // The mirrored case has its own code: a pod refused during a station update gets 34, where the
  // unit and a station got 8 during a pod update.
  EXPECT_EQ(startUpgrade(kPod), std::vector<Bytes>{upgradeEnded(34, kPod)});
  EXPECT_EQ(coordinator_.state(), UpdateHandlerState::IN_PROGRESS);
}

}  // namespace
}  // namespace update_handler_test
