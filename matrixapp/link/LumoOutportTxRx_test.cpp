// The server side of the links: the polling policy and the exchanges, driven
// job by job on a hand-moved scheduler clock, over real link sockets of a
// simulated unit with simulated pods on them.
#include "matrixapp/link/LumoOutportTxRx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"
#include "sim/SimServerPod.h"

namespace {

using sim::Bytes;

constexpr int kMasterPodPort = 130;
// The scheduler's index for port 130 is 1, and its device is /dev/dlin1.
constexpr uint32_t kIndex = kMasterPodPort - 129;

// A packet with command byte `command`.
Bytes commandPacket(uint8_t command, size_t length = 12) {
  Bytes p = sim::shortPacket(length, 0x21);
  // Byte 3 is where isPriorityPacket() and expectsAnswer() look for the command.
  p[3] = command;
  return p;
}

class PodLinkUnit : public platform::TestUnit {
 public:
  // Shorter unit time makes the silent reads (4 x 150 ms) quicker, with
  // room left for a busy machine to answer within a read time-out.
  explicit PodLinkUnit(const char* serverPorts = "16")
      : platform::TestUnit({{"time_scale", "0.5"}, {"server_ports", serverPorts}}) {
    env().startLinks();
  }

  // Plugs a started pod in and waits until the unit has taken the
  // connection (bytes sent before that go nowhere, as on an open line).
  std::unique_ptr<sim::SimServerPod> plugPod(int port) {
    auto pod = std::make_unique<sim::SimServerPod>(folder(), port);
    EXPECT_TRUE(pod->plugIn());
    // Port 130 shows as bit 1 of the bitmap. The loop gives up after about 2 s without failing by
    // itself; the checks of the test then fail.
    for (int i = 0; i < 1000 && !((env().links().serverBitmap() >> (port - 129)) & 1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pod->start();
    return pod;
  }

 private:
  // These are destroyed in reverse order, so PortConnectivity goes before the database it asks.
  InstalledObject<DeviceComms> boards_;
  InstalledObject<DiInterface> di_;
  InstalledObject<DynamicDB> db_{16, 64};  // the connection test asks it for server ports
  InstalledObject<PortConnectivity> connectivity_;
};

class Poller : public ::testing::Test {
 protected:
  Poller() { master.reset(0); }
  // Takes out and frees the packets a test left behind while the queue still exists.
  ~Poller() override {
    while (queue.size() > 0) queue.get();
  }

  std::unique_ptr<sim::SimServerPod> plugPod(int port) { return unit.plugPod(port); }

  // Moves the clock to the next due job and runs it; false when none waits.
  bool runNext() {
    uint64_t due = 0;
    if (!master.scheduler().nextDueTime(due)) return false;
    // Only ever moves forward: a job already overdue runs at the present time. No real time
    // passes, so a 30 s back-off costs the test nothing.
    if (due > clock) clock = due;
    PortScheduler::JobInfo job;
    if (!master.scheduler().takeDueJob(job)) return false;
    master.serveJob(job);
    return true;
  }

  // Delay of the port's waiting poll, -1 when it has none.
  int32_t nextPollDelay(uint32_t index = kIndex) {
    // Jobs that carry a packet are skipped; the delay comes from the first poll found.
    for (const auto& job : master.scheduler().portJobs(index)) {
      if (job.poll) return job.delay;
    }
    return -1;
  }

  PodLinkUnit unit;
  EepromHandler eeprom;
  ControllerQueue queue{768};
  uint64_t clock = 50000;
  // Declared last, so it is destroyed before the queue, the EEPROM and the clock it refers to. Its
  // thread is not started in these tests; runNext() serves the jobs on the test's own thread.
  LumoOutportTxRx master{16, queue, eeprom, [this] { return clock; }};
};

TEST_F(Poller, FirstFrameCarriesSequenceSevenAndIdlePodsBackOff) {
  auto pod = plugPod(kMasterPodPort);
  ASSERT_TRUE(master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilyServerPod));
  EXPECT_EQ(nextPollDelay(), 200);
  ASSERT_TRUE(runNext());
  ASSERT_FALSE(pod->receivedFrames().empty());
  EXPECT_EQ(pod->receivedFrames()[0], (Bytes{0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2, 0x9C}));
  std::vector<int32_t> delays;
  for (int i = 0; i < 10; ++i) {
    delays.push_back(nextPollDelay());
    ASSERT_TRUE(runNext());
  }
  // From 200 the delay doubles seven times to reach 25600. The next double, 51200, is cut to
  // 30000, and so is each one after it.
  EXPECT_EQ(delays,
            (std::vector<int32_t>{400, 800, 1600, 3200, 6400, 12800, 25600, 30000, 30000, 30000}));
  EXPECT_TRUE(pod->problems().empty());
}

TEST_F(Poller, PacketFromThePodIsQueuedAndBringsPollsBackTo100ms) {
  auto pod = plugPod(kMasterPodPort);
  master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilyServerPod);
  ASSERT_TRUE(runNext());
  ASSERT_TRUE(runNext());
  // Two idle answers took the delay from 200 to 400 and then to 800.
  EXPECT_EQ(nextPollDelay(), 800);
  Bytes packet = commandPacket(0x9B, 30);  // escaped on the way
  pod->queuePacket(packet);
  ASSERT_TRUE(runNext());
  // The packet sets the delay to 100 whatever the back-off had reached.
  EXPECT_EQ(nextPollDelay(), 100);
  ASSERT_EQ(queue.size(), 1u);
  std::unique_ptr<QueuedMessage> received = queue.get();
  EXPECT_EQ(received->port, kMasterPodPort);
  EXPECT_EQ(Bytes(received->bytes.get(), received->bytes.get() + received->size), packet);
  ASSERT_TRUE(runNext());
  EXPECT_EQ(nextPollDelay(), 200);  // idle again: the back-off starts over
  // The pod saw the switch acknowledge its packet.
  bool acked = false;
  for (const Bytes& frame : pod->receivedFrames()) {
    acked = acked || sim::SimLinkPeer::parse(frame).isAck(BdtpAckCode::AckOk);
  }
  EXPECT_TRUE(acked);
}

TEST_F(Poller, KeepPollingPortIsPolledEverySecondAndFasterAfterARoute) {
  auto pod = plugPod(kMasterPodPort);
  master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilySwitch);
  EXPECT_TRUE(master.keepPolling(kIndex));
  for (int i = 0; i < 3; ++i) {
    // Idle answers do not lengthen the delay here, as they would on a port without keep-polling.
    EXPECT_EQ(nextPollDelay(), 1000);
    ASSERT_TRUE(runNext());
  }
  const uint64_t sent = clock;
  ASSERT_TRUE(master.queueBytes(kMasterPodPort, 12, commandPacket(0x50).data()));  // RouteRequest
  ASSERT_TRUE(runNext());
  EXPECT_EQ(pod->receivedPackets().size(), 1u);
  int quick = 0;
  // Three polls moved the clock from 50000 to 53000, so the window ends at about 58000. The extra
  // 200 ms let the last quick poll pass, so the port is back at its slow rate when the loop ends.
  while (clock < sent + 5000 + 200) {
    if (nextPollDelay() == 100) ++quick;
    ASSERT_TRUE(runNext());
  }
  // About 50 polls fit into the window; 45 leaves some slack at its edges.
  EXPECT_GE(quick, 45);  // about one poll per 100 ms for 5 s
  EXPECT_EQ(nextPollDelay(), 1000);
}

TEST_F(Poller, SilentConnectedPodGetsFourAttemptsThenAPollASecondLater) {
  auto pod = plugPod(kMasterPodPort);
  pod->setSilent(true);
  master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilyServerPod);
  ASSERT_TRUE(runNext());
  EXPECT_EQ(pod->pollsReceived(), 4u);
  const auto frames = pod->receivedFrames();
  for (const Bytes& f : frames) EXPECT_EQ(f, frames[0]);  // the same frame, same number
  EXPECT_EQ(master.master().lastResult(), BdtpResult::Failed);
  // The pod is silent but still plugged in, so the connection test keeps the port polled.
  EXPECT_EQ(nextPollDelay(), 1000);
  EXPECT_EQ(eeprom.counter(EepromHandler::LINK_FAILURE_COUNTER), 0);  // polls are not counted

  // This packet is due before the poll waiting 1000 ms ahead, so the next step sends it. It meets
  // the same silence, but a lost packet does raise the counter.
  ASSERT_TRUE(master.queueBytes(kMasterPodPort, 12, commandPacket(0x20).data()));
  ASSERT_TRUE(runNext());
  EXPECT_EQ(eeprom.counter(EepromHandler::LINK_FAILURE_COUNTER), 1);
}

TEST_F(Poller, UnpluggedPodIsNoLongerPolled) {
  // No pod is plugged in, though the port is told it has one. The poll goes unanswered, the
  // connection test finds the port empty, and no further poll is made.
  master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilyServerPod);
  ASSERT_TRUE(runNext());
  EXPECT_EQ(nextPollDelay(), -1);
  EXPECT_FALSE(runNext());
}

TEST_F(Poller, AnswerOnTheLastAttemptIsASuccess) {
  auto pod = plugPod(kMasterPodPort);
  // Attempts one and two get no answer and the third is refused, which leaves only the fourth to
  // succeed.
  pod->ignoreNext(2);
  pod->refuseNext(1);  // the third attempt is answered AckInvalid
  Bytes packet = commandPacket(0x20);
  ASSERT_TRUE(master.queueBytes(kMasterPodPort, 12, packet.data()));
  ASSERT_TRUE(runNext());
  ASSERT_EQ(pod->receivedPackets().size(), 1u);
  EXPECT_EQ(pod->receivedPackets()[0], packet);
  EXPECT_EQ(master.master().lastResult(), BdtpResult::Ok);
  EXPECT_EQ(eeprom.counter(EepromHandler::LINK_FAILURE_COUNTER), 0);
  EXPECT_EQ(nextPollDelay(), 0);  // an answer is expected: poll now
}

TEST_F(Poller, PacketsThatExpectNoAnswerAreNotFollowedByAPoll) {
  auto pod = plugPod(kMasterPodPort);
  Bytes transfer = commandPacket(0x06);
  // This command is normally answered; the value 20 in byte 8 is what makes expectsAnswer() say
  // no.
  transfer[8] = 20;
  for (const Bytes& p : {commandPacket(0x45), commandPacket(0x43), transfer}) {
    ASSERT_TRUE(master.queueBytes(kMasterPodPort, static_cast<uint16_t>(p.size()), p.data()));
    ASSERT_TRUE(runNext());
    EXPECT_EQ(nextPollDelay(), -1);
  }
  EXPECT_EQ(pod->receivedPackets().size(), 3u);
}

TEST_F(Poller, PendingIoIsReleasedByTheAnswerAndThePodStaysPolled) {
  auto pod = plugPod(kMasterPodPort);
  Bytes request = commandPacket(0x30);
  uint32_t id = master.queueBytesWithMessageId(kMasterPodPort, request.data(), 12);
  ASSERT_NE(id, 0u);
  std::atomic<int> result{-1};
  // It does not matter whether this thread waits before or after the answer comes: an id no longer
  // pending counts as done, and the call returns true at once.
  std::thread waiter([&] { result = master.waitForPendingIoDone(kMasterPodPort, id); });
  ASSERT_TRUE(runNext());  // the packet
  EXPECT_EQ(pod->receivedPackets()[0], request);
  // The packet's job is gone, and the one job left is the poll that carries its id.
  ASSERT_EQ(master.scheduler().portJobs(kIndex).size(), 1u);
  EXPECT_EQ(master.scheduler().portJobs(kIndex)[0].messageId, id);
  pod->queuePacket(commandPacket(0x31));
  ASSERT_TRUE(runNext());  // the poll fetching the answer
  waiter.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(queue.size(), 1u);
  // The poll both released the waiter and went through the normal handling, where a packet means
  // the next poll in 100 ms.
  EXPECT_EQ(nextPollDelay(), 100);
}

TEST_F(Poller, UnexpectedAnswerReleasesTheWaiterWithoutDroppingThePort) {
  auto pod = plugPod(kMasterPodPort);
  uint32_t id = master.queueBytesWithMessageId(kMasterPodPort, commandPacket(0x30).data(), 12);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = master.waitForPendingIoDone(kMasterPodPort, id); });
  ASSERT_TRUE(runNext());
  ASSERT_TRUE(runNext());  // the pod has no answer: AckIdle
  waiter.join();
  EXPECT_EQ(result, 1);
  // The poll with the id is used up, and an ordinary back-off poll has taken its place.
  EXPECT_GT(nextPollDelay(), 0);
}

TEST_F(Poller, PendingIoWaitEndsWhenThePortIsClearedOrAfterItsLimit) {
  // No job is served in this test, so no answer can end either wait: only clearing the port or
  // reaching the limit can.
  uint32_t first = master.queueBytesWithMessageId(kMasterPodPort, commandPacket(0x30).data(), 12);
  uint32_t second =
      master.queueBytesWithMessageId(kMasterPodPort + 1, commandPacket(0x30).data(), 12);
  EXPECT_NE(first, second);
  std::atomic<int> result{-1};
  std::thread waiter([&] { result = master.waitForPendingIoDone(kMasterPodPort, first); });
  // Family 0 clears the port and schedules nothing in its place.
  master.setPortConnectedStatus(kMasterPodPort, 0);  // the pod is gone
  waiter.join();
  // A cleared port counts as done, so the waiter gets true; only the limit or a shutdown gives
  // false.
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(master.scheduler().portJobs(kIndex).empty());
  EXPECT_FALSE(master.waitForPendingIoDone(kMasterPodPort + 1, second, 100));
  // Giving up also removed the id, so a late answer finds nobody to release.
  EXPECT_FALSE(master.scheduler().isPendingIo(kIndex + 1, second));
  // 0 is what queueBytesWithMessageId() returns for a refused packet, so waiting on it fails at
  // once.
  EXPECT_FALSE(master.waitForPendingIoDone(kMasterPodPort, 0));
}

TEST(PollerShutdown, DestroyingTheMasterReleasesItsPendingIoWaiters) {
  PodLinkUnit unit;
  EepromHandler eeprom;
  ControllerQueue queue{768};
  auto master =
      std::make_unique<LumoOutportTxRx>(16, queue, eeprom, [] { return uint64_t{50000}; });
  // The waiter needs its own pointer, because master.reset() empties the unique_ptr before the
  // destructor has finished with the waiter.
  LumoOutportTxRx* raw = master.get();
  uint32_t id = raw->queueBytesWithMessageId(kMasterPodPort, commandPacket(0x30).data(), 12);
  std::atomic<int> result{-1};
  // At the time scale of 0.5 this limit is 30 s of real time, far more than the 10 s allowed
  // below, so a waiter that merely timed out would fail the test.
  std::thread waiter([&] { result = raw->waitForPendingIoDone(kMasterPodPort, id, 60000); });
  // The object may be destroyed only once the waiter is counted; a call that began later would use
  // a dead object, since the destructor waits only for counted ones.
  for (int i = 0; i < 5000 && raw->pendingIoWaiters() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(raw->pendingIoWaiters(), 1);
  const auto started = std::chrono::steady_clock::now();
  master.reset();
  waiter.join();
  EXPECT_EQ(result, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            std::chrono::seconds(10));  // not the 30 s limit
  while (queue.size() > 0) queue.get();
}

TEST_F(Poller, DeviceThatCannotOpenIsRetriedLaterNotAtOnce) {
  // Port 130 is served through /dev/dlin1, so the open fails before a frame is sent.
  unit.faults().add({platform::FaultOp::Open, "/dev/dlin1", 0, 0, -1, EIO});
  ASSERT_TRUE(master.queueBytes(kMasterPodPort, 12, commandPacket(0x20).data()));
  ASSERT_TRUE(runNext());
  auto jobs = master.scheduler().portJobs(kIndex);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(jobs[0].rescheduled);
  // The packet is kept but put off. Were it due at once, the polling thread would spin on a device
  // that does not open.
  EXPECT_GE(jobs[0].due, clock + PortScheduler::kRetryDelayMs);
  PortScheduler::JobInfo job;
  EXPECT_FALSE(master.scheduler().takeDueJob(job));
}

TEST_F(Poller, RefusesBadPortsAndOverlongPackets) {
  Bytes packet = commandPacket(0x20);
  // 128 and 193 lie just outside the valid range of 129 to 192.
  EXPECT_FALSE(master.queueBytes(128, 12, packet.data()));
  EXPECT_FALSE(master.queueBytes(193, 12, packet.data()));
  EXPECT_FALSE(master.setPortConnectedStatus(193, 0x10));
  Bytes tooLong = sim::shortPacket(252, 0x11);
  EXPECT_FALSE(master.queueBytes(kMasterPodPort, 252, tooLong.data()));
  // Refused before an id is registered, so there is nothing to wait for or to clear.
  EXPECT_EQ(master.queueBytesWithMessageId(kMasterPodPort, tooLong.data(), 252), 0u);
  EXPECT_EQ(LumoOutportTxRx::deviceNameOf(129), "/dev/dlin0");
  EXPECT_EQ(LumoOutportTxRx::deviceNameOf(161), "/dev/dlin32");
  EXPECT_EQ(LumoOutportTxRx::deviceNameOf(192), "/dev/dlin63");
}

TEST_F(Poller, TracesOfAFailedSendNameThePort) {
  auto pod = plugPod(kMasterPodPort);
  pod->setSilent(true);
  for (uint32_t sw : {CRITICAL_ERRORS, BDTP_ERRORS, BDTP_WARNINGS}) Debug::instance().addSwitch(sw);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(master.queueBytes(kMasterPodPort, 12, commandPacket(0x20).data()));
  ASSERT_TRUE(runNext());
  std::string out = testing::internal::GetCapturedStdout();
  // The switches belong to the shared Debug object, so they are cleared before the checks; a
  // failed check then leaves none on for later tests.
  Debug::instance().clearSwitches();
  EXPECT_NE(out.find("BDTPMaster::msgSend() - No Response from 130 Retry 4 0n Packet Number 4"),
            std::string::npos)
      << out;
  // This trace gives the port in hexadecimal, where 130 is 82; the one above gives it in decimal.
  EXPECT_NE(out.find("BDTPMaster::sendAppPacket() - failed to send to PortNum:82"),
            std::string::npos);
  EXPECT_NE(out.find("BDTPMaster::sendAppPacket() - msgSend tried 4 times"), std::string::npos);
}

TEST(PollerSecondBoard, Port161IsLink32OnBoardOneWithSequenceSeven) {
  PodLinkUnit unit("64");
  EepromHandler eeprom;
  ControllerQueue queue(8);
  uint64_t clock = 1000;
  LumoOutportTxRx second(32, queue, eeprom, [&clock] { return clock; });
  second.reset(1);
  auto pod = unit.plugPod(161);
  second.setPortConnectedStatus(161, LumoOutportTxRx::kFamilyServerPod);
  // Steps exactly to the first poll, which is due 200 ms after the port was set up.
  clock += 200;
  PortScheduler::JobInfo job;
  ASSERT_TRUE(second.scheduler().takeDueJob(job));
  // 161 - 129 = 32: the index counts from the first server port, not from the first port of the
  // second board.
  EXPECT_EQ(job.portIndex, 32u);
  second.serveJob(job);
  ASSERT_EQ(pod->receivedFrames().size(), 1u);
  EXPECT_EQ(sim::SimLinkPeer::parse(pod->receivedFrames()[0]).sequence(), 7);
  EXPECT_EQ(second.master().portSequence(161), 7);
  // A port that has sent nothing stands at 6. The number steps on for the first frame, which is
  // why port 161 shows 7.
  EXPECT_EQ(second.master().portSequence(162), 6);
}

TEST(PollerThread, DeliversPacketsBothWaysOnItsOwnThread) {
  PodLinkUnit unit;
  EepromHandler eeprom;
  ControllerQueue queue(8);
  auto pod = unit.plugPod(kMasterPodPort);
  {
    // Uses the default clock and connection test. The inner scope ends the thread before the pod
    // is stopped and the queue goes.
    LumoOutportTxRx master(16, queue, eeprom);
    master.reset(0);
    ASSERT_NE(master.start(), pthread_t{});
    master.setPortConnectedStatus(kMasterPodPort, LumoOutportTxRx::kFamilyServerPod);
    Bytes down = commandPacket(0x9C, 40);
    ASSERT_TRUE(master.queueBytes(kMasterPodPort, 40, down.data()));
    ASSERT_TRUE(pod->waitForPackets(1, 5000));
    EXPECT_EQ(pod->receivedPackets()[0], down);
    Bytes up = commandPacket(0x9D, 20);
    pod->queuePacket(up);
    // Waits up to about 5 s, since the packet comes only when the polling thread next asks the pod
    // for it.
    for (int i = 0; i < 2500 && queue.size() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(queue.size(), 1u);
    std::unique_ptr<QueuedMessage> received = queue.get();
    EXPECT_EQ(Bytes(received->bytes.get(), received->bytes.get() + received->size), up);
  }
  // Stopped first, so the pod adds nothing to its problems while they are read.
  pod->stop();
  EXPECT_TRUE(pod->problems().empty()) << pod->problems().front();
}

}  // namespace
