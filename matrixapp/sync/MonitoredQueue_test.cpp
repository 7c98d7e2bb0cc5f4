/*
 * Checks the locked packet queue first from one thread, including its traces and refusals, then
 * with three producers against one consumer. Packets in the second test hold the producer's number
 * and a running counter, so the consumer can check each producer's order.
 */
#include "matrixapp/sync/MonitoredQueue.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"

namespace {

std::vector<uint8_t> sequence(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Runs `action` with the given debug switch set and returns what it printed.
template <typename Action>
std::string printedWith(uint32_t debugSwitch, Action action) {
  // The switch is set before the action because the traces depend on it. Afterwards every switch
  // is cleared, not just this one, so tests do not affect each other.
  Debug::instance().addSwitch(debugSwitch);
  testing::internal::CaptureStdout();
  action();
  std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  return out;
}

}  // namespace

TEST(MonitoredQueue, PushPopAndReports) {
  MonitoredQueue queue(255, 255);
  uint8_t out[255];
  EXPECT_FALSE(queue.hasData());
  EXPECT_EQ(printedWith(QUEUES, [&] { EXPECT_EQ(queue.popBuffer(out), 0); }),
            "MonitoredQueue::popBuffer() No Data on Queue\n");
  const auto packet = sequence(20, 4);
  EXPECT_TRUE(queue.pushBuffer(packet.data(), packet.size()));
  EXPECT_TRUE(queue.hasData());
  EXPECT_EQ(queue.popBuffer(out), 20);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 20), packet);

  // One byte more than the 255-byte slot, so it is refused for its length although the queue is
  // empty.
  const auto big = sequence(256, 0);
  bool pushed = true;
  EXPECT_EQ(
      printedWith(CRITICAL_ERRORS, [&] { pushed = queue.pushBuffer(big.data(), big.size()); }),
      "MonitoredQueue::pushBuffer Could not push data on to queue\n");
  EXPECT_FALSE(pushed);
  queue.pushBuffer(packet.data(), 2);
  queue.clear();
  EXPECT_FALSE(queue.hasData());
}

TEST(MonitoredQueue, ProducersAndTheLinkThreadShareIt) {
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 400;
  MonitoredQueue queue(255, 255);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        // The counter has to fit a byte, so it wraps: packet 256 carries 0 again. The 1200 packets
        // exceed the 255 slots, so a push may be refused and is then repeated with the same
        // packet, which keeps the order.
        const uint8_t packet[2] = {static_cast<uint8_t>(p), static_cast<uint8_t>(i % 256)};
        while (!queue.pushBuffer(packet, sizeof packet)) std::this_thread::yield();
      }
    });
  }
  std::vector<int> next(kProducers, 0);
  uint8_t out[255];
  for (int received = 0; received < kProducers * kPerProducer;) {
    // An empty queue does not mean the producers have finished, so the loop ends on the number of
    // packets received.
    if (queue.popBuffer(out) == 0) {
      std::this_thread::yield();
      continue;
    }
    // Stops the test before a wrong producer number is used as an index into next.
    ASSERT_LT(out[0], kProducers);
    EXPECT_EQ(out[1], next[out[0]]++ % 256);  // each producer's order kept
    ++received;
  }
  for (auto& t : producers) t.join();
  EXPECT_FALSE(queue.hasData());
}
