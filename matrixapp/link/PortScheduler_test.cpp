/*
 * Runs a PortScheduler through its calls that do not wait, on a clock the tests move, so each due
 * time can be stated exactly. A test adds jobs, moves the clock if needed, then either reads a
 * port's chain with portJobs or empties what is due into a string such as "pPx". Reading a chain
 * takes nothing from it, while takeDue does, so the order of those checks matters. The last test
 * alone uses a real thread and the default clock.
 */
#include "matrixapp/link/PortScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A scheduler on a clock the test moves by hand.
class Scheduler : public ::testing::Test {
 protected:
  // The tag sits in the fourth byte, where takeDue reads it back to tell one packet from another.
  std::unique_ptr<QueuedMessage> packet(uint8_t tag) {
    const uint8_t bytes[] = {0x60, 0x60, 0x01, tag};
    return std::make_unique<QueuedMessage>(bytes, 4, 130);
  }

  // The jobs due by now, in the order they are handed over: 'P' for a
  // poll, else the packet's tag.
  std::string takeDue() {
    std::string order;
    PortScheduler::JobInfo info;
    while (scheduler.takeDueJob(info)) {
      order += info.message ? static_cast<char>(info.message->bytes[3]) : 'P';
      // Frees the packet just read and puts each field back to its default, so nothing of one job
      // shows in the next.
      info = PortScheduler::JobInfo();
    }
    return order;
  }

  std::string shapeOf(uint32_t index) {
    std::string shape;
    for (const auto& job : scheduler.portJobs(index)) shape += job.poll ? 'P' : 'D';
    return shape;
  }

  // Declared before the scheduler, whose clock function reads it through `this` at each call.
  // Starting above 0 keeps a normal due time apart from the 0 of a priority job.
  uint64_t clock = 1000000;
  PortScheduler scheduler{[this] { return clock; }};
};

TEST_F(Scheduler, BetterPollReplacesTheWaitingOneAndWorseIsDropped) {
  scheduler.addDelayedPoll(1, 1000);
  scheduler.addPoll(1);  // immediate beats delayed
  ASSERT_EQ(scheduler.portJobs(1).size(), 1u);
  EXPECT_EQ(scheduler.portJobs(1)[0].due, clock);
  scheduler.addDelayedPoll(1, 2000);  // later: dropped
  ASSERT_EQ(scheduler.portJobs(1).size(), 1u);
  EXPECT_EQ(scheduler.portJobs(1)[0].delay, 0);

  scheduler.addDelayedPoll(2, 1000);
  scheduler.addDelayedPoll(2, 500);  // due earlier
  ASSERT_EQ(scheduler.portJobs(2).size(), 1u);
  // The first poll was due at 1001000, the second at 1000500, so the second took its place.
  EXPECT_EQ(scheduler.portJobs(2)[0].due, clock + 500);
}

TEST_F(Scheduler, ReplacedOrDroppedPollsHandOnTheirMessageId) {
  scheduler.addPollWithMessageId(3, 77);
  scheduler.addDelayedPoll(3, 1000);  // worse: dropped, old keeps 77
  EXPECT_EQ(scheduler.portJobs(3)[0].messageId, 77u);

  scheduler.addDelayedPoll(4, 1000);
  scheduler.addPollWithMessageId(4, 88);  // better, brings its own id
  EXPECT_EQ(scheduler.portJobs(4)[0].messageId, 88u);

  scheduler.addPoll(6);
  scheduler.addDelayedPoll(6, 300);
  // The immediate poll is still waiting, due at 1000000. The next one is immediate too but due at
  // 1000300, so it counts as worse.
  clock += 300;
  scheduler.addPollWithMessageId(6, 55);  // the worse new poll leaves its id
  EXPECT_EQ(scheduler.portJobs(6)[0].messageId, 55u);
}

TEST_F(Scheduler, PacketsKeepTheirOrderBehindPackets) {
  scheduler.addDataJob(7, packet('a'));
  scheduler.addPriorityJob(7, packet('b'));  // the chain ends with a packet
  scheduler.addDataJob(7, packet('c'));
  EXPECT_EQ(takeDue(), "abc");
}

TEST_F(Scheduler, PriorityPacketOvertakesWaitingPacketAndPoll) {
  scheduler.addDataJob(8, packet('a'));
  scheduler.addDelayedPoll(8, 1000);  // chain: packet, poll
  scheduler.addPriorityJob(8, packet('p'));
  // The shape shows both packets ahead of the poll but not which packet leads; the next check
  // shows that.
  EXPECT_EQ(shapeOf(8), "DDP");
  EXPECT_EQ(takeDue(), "pa");
  clock += 1000;
  EXPECT_EQ(takeDue(), "P");

  // An immediate poll goes in front of waiting packets.
  scheduler.addDataJob(9, packet('q'));
  scheduler.addPoll(9);
  EXPECT_EQ(takeDue(), "Pq");
}

TEST_F(Scheduler, PriorityPacketGoesBeforeEveryOtherDueJob) {
  scheduler.addPoll(9);
  scheduler.addDataJob(10, packet('x'));
  clock += 10;
  scheduler.addPriorityJob(11, packet('p'));
  // The poll and 'x' have been due since 1000000 and 'p' came 10 ms later, yet a priority job's
  // due time of 0 sorts before both.
  EXPECT_EQ(takeDue(), "pPx");
}

TEST_F(Scheduler, PacketOvertakesAFarPollWhichKeepsItsTime) {
  scheduler.addDelayedPoll(12, 30000);
  scheduler.addDataJob(12, packet('a'));
  EXPECT_EQ(takeDue(), "a");
  ASSERT_EQ(scheduler.portJobs(12).size(), 1u);
  // The clock has not moved since the poll was added, so this is its first due time, 1030000.
  EXPECT_EQ(scheduler.portJobs(12)[0].due, clock + 30000);
  clock += 30000;
  EXPECT_EQ(takeDue(), "P");
}

TEST_F(Scheduler, FailedJobRetriesFromTheFrontButNeverAtOnce) {
  scheduler.addDataJob(13, packet('a'));
  scheduler.addDataJob(13, packet('b'));
  PortScheduler::JobInfo failed;
  ASSERT_TRUE(scheduler.takeDueJob(failed));
  scheduler.reschedule(std::move(failed));
  // 'b' was due already, yet the retry keeps its own time: no busy loop.
  EXPECT_EQ(takeDue(), "");
  clock += PortScheduler::kRetryDelayMs;
  EXPECT_EQ(takeDue(), "ab");

  scheduler.addDelayedPoll(14, 5000);
  // The comma makes the clock move first; the poll is due only after that step.
  ASSERT_TRUE((clock += 5000, scheduler.takeDueJob(failed)));
  EXPECT_EQ(failed.delay, 5000);
  scheduler.reschedule(std::move(failed));
  // The retry waits the larger of the two delays, here 5000 ms rather than 100.
  EXPECT_EQ(scheduler.portJobs(14)[0].due, clock + 5000);  // its own delay
  EXPECT_TRUE(scheduler.portJobs(14)[0].rescheduled);
}

TEST_F(Scheduler, ClearPortDropsJobsMessagesAndPendingIo) {
  scheduler.addDataJob(15, packet('a'));
  scheduler.addPoll(15);
  scheduler.addPoll(16);
  uint32_t id = scheduler.nextMessageId();
  scheduler.registerMessageId(15, id);
  scheduler.clearPort(15);
  EXPECT_TRUE(scheduler.portJobs(15).empty());
  EXPECT_FALSE(scheduler.isPendingIo(15, id));
  EXPECT_EQ(takeDue(), "P");  // port 16's poll is untouched
}

TEST_F(Scheduler, PendingIoIsPerPortAndById) {
  uint32_t id = scheduler.nextMessageId();
  EXPECT_EQ(id, 1u);
  scheduler.registerMessageId(20, id);
  EXPECT_TRUE(scheduler.isPendingIo(20, id));
  EXPECT_FALSE(scheduler.isPendingIo(21, id));
  EXPECT_FALSE(scheduler.isPendingIo(20, 0));
  // A wrong id leaves the record alone, which is why the right id still succeeds on the next line.
  EXPECT_FALSE(scheduler.completePendingIo(20, id + 1));
  EXPECT_TRUE(scheduler.completePendingIo(20, id));
  EXPECT_FALSE(scheduler.completePendingIo(20, id));
  EXPECT_EQ(scheduler.nextMessageId(), 2u);
  scheduler.registerMessageId(22, 0);  // 0 is never pending I/O
  EXPECT_FALSE(scheduler.isPendingIo(22, 0));
}

TEST_F(Scheduler, BadIndexIsRefused) {
  // 64 is the first index past the last port, 63.
  scheduler.addPoll(64);
  scheduler.addDataJob(200, packet('a'));
  uint64_t due = 0;
  EXPECT_FALSE(scheduler.nextDueTime(due));
}

TEST_F(Scheduler, JobsDueLaterWaitAndEqualTimesKeepArrivalOrder) {
  scheduler.addDelayedPoll(30, 200);
  scheduler.addDelayedPoll(31, 100);
  scheduler.addDelayedPoll(32, 200);
  EXPECT_EQ(takeDue(), "");
  uint64_t due = 0;
  ASSERT_TRUE(scheduler.nextDueTime(due));
  EXPECT_EQ(due, clock + 100);
  clock += 200;
  PortScheduler::JobInfo info;
  std::vector<uint32_t> ports;
  while (scheduler.takeDueJob(info)) ports.push_back(info.portIndex);
  EXPECT_EQ(ports, (std::vector<uint32_t>{31, 30, 32}));
}

TEST(SchedulerThread, GetNextJobWakesForANewJobAndForShutdown) {
  PortScheduler scheduler;
  std::atomic<int> taken{0};
  std::thread poller([&] {
    PortScheduler::JobInfo info;
    while (scheduler.getNextJob(info)) ++taken;
  });
  scheduler.addDelayedPoll(1, 3600 * 1000);  // not due for an hour
  scheduler.addPoll(2);                      // due now: ends the wait
  for (int i = 0; i < 500 && taken == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // EXPECT lets the test go on to the join; an ASSERT would return and destroy a thread still
  // joinable, which ends the process.
  EXPECT_EQ(taken, 1);
  // Has to come before the join: the poller is waiting for the poll due in an hour.
  scheduler.shutdown();
  poller.join();
}

}  // namespace
