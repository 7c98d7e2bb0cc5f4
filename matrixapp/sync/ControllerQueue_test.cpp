/*
 * Exercises the queue from one thread and from several: order, blocking on full and empty, refusal
 * after shutdown, cancellation, and destruction with threads still inside. Blocking is shown with
 * futures: a call must still be pending after a short wait, then finish within a long bound once
 * another thread has made room or added an item. Items carry their number in the port field, so
 * order, loss and duplication can be read from what get() returns. Standard output is captured
 * where put() would print or where the exact trace is the result under test.
 */
#include "matrixapp/sync/ControllerQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/testing/CancelProbe.h"

namespace {

using namespace std::chrono_literals;

// Items are messages numbered by their port field.
std::unique_ptr<QueuedMessage> item(uintptr_t n) {
  return std::make_unique<QueuedMessage>(nullptr, 0, static_cast<int32_t>(n));
}
// Gives 0 for a null pointer, which is why the tests number their items from 1.
uintptr_t number(const std::unique_ptr<QueuedMessage>& p) {
  return p ? static_cast<uintptr_t>(p->port) : 0;
}

// The short bound is spent in full whenever the queue behaves, while the long one costs time only
// when a call hangs.
constexpr auto kMustNotFinish = 100ms;  // a blocked call stays blocked this long
constexpr auto kMustFinish = 10s;       // bound for a call that must return

}  // namespace

TEST(ControllerQueue, FirstInFirstOut) {
  ControllerQueue queue(8);
  for (uintptr_t n = 1; n <= 8; ++n) ASSERT_TRUE(queue.put(item(n)));
  for (uintptr_t n = 1; n <= 8; ++n) EXPECT_EQ(number(queue.get()), n);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(ControllerQueue, PutIntoAFullQueueWaitsForAGet) {
  ControllerQueue queue(768);
  // Captured because each put that leaves more than 50 items stored prints a line.
  testing::internal::CaptureStdout();
  for (uintptr_t n = 1; n <= 768; ++n) ASSERT_TRUE(queue.put(item(n)));
  // With 768 items stored this put has to wait, and the single get below, which takes item 1,
  // frees the place it needs.
  auto put769 = std::async(std::launch::async, [&] { return queue.put(item(769)); });
  EXPECT_EQ(put769.wait_for(kMustNotFinish), std::future_status::timeout);
  EXPECT_EQ(number(queue.get()), 1u);
  ASSERT_EQ(put769.wait_for(kMustFinish), std::future_status::ready);
  EXPECT_TRUE(put769.get());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(queue.size(), 768u);
  for (uintptr_t n = 2; n <= 769; ++n) ASSERT_EQ(number(queue.get()), n);
}

TEST(ControllerQueue, TryPutNeverWaitsAndLeavesARefusedItemWithTheCaller) {
  ControllerQueueOf<int> queue(2);
  testing::internal::CaptureStdout();
  for (int n = 1; n <= 2; ++n) {
    auto value = std::make_unique<int>(n);
    ASSERT_TRUE(queue.tryPut(value));
    // A successful tryPut() moves the item into the queue, which leaves the caller's pointer null;
    // a refused one does not touch the pointer, as the third item shows.
    EXPECT_EQ(value, nullptr);
  }
  auto third = std::make_unique<int>(3);
  EXPECT_FALSE(queue.tryPut(third));  // full: refused at once, and quietly
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(*third, 3);
  EXPECT_EQ(*queue.get(), 1);
  EXPECT_TRUE(queue.tryPut(third));
  // No thread is inside the queue, so shutdown() returns at once. Items 2 and 3 stay stored: it
  // stops further puts, but get() still hands out what is left before it returns null.
  queue.shutdown();
  auto late = std::make_unique<int>(4);
  EXPECT_FALSE(queue.tryPut(late));
  EXPECT_NE(late, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(*queue.get(), 2);
  EXPECT_EQ(*queue.get(), 3);
  EXPECT_EQ(queue.get(), nullptr);
}

TEST(ControllerQueue, ReportsSizeAboveFifty) {
  ControllerQueue queue(768);
  testing::internal::CaptureStdout();
  // Puts 1 to 50 stay silent because the report needs a count strictly above 50; put 51 is the
  // first to print.
  for (uintptr_t n = 1; n <= 53; ++n) queue.put(item(n));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ControllerQueue::put() - queue size() is 51\n"
            "ControllerQueue::put() - queue size() is 52\n"
            "ControllerQueue::put() - queue size() is 53\n");
}

TEST(ControllerQueue, GetWaitsForAPut) {
  ControllerQueue queue(4);
  auto got = std::async(std::launch::async, [&] { return queue.get(); });
  EXPECT_EQ(got.wait_for(kMustNotFinish), std::future_status::timeout);
  queue.put(item(42));
  ASSERT_EQ(got.wait_for(kMustFinish), std::future_status::ready);
  EXPECT_EQ(number(got.get()), 42u);
}

// Whether a thread is inside put() or get() of `queue` by now (bounded).
bool entered(const ControllerQueue& queue) {
  // 2000 polls of 5 ms bound the wait to about 10 seconds. The count covers a thread from the
  // moment it holds the queue's lock, so a positive value means shutdown() will wait for that
  // thread.
  for (int i = 0; i < 2000; ++i) {
    if (queue.usersForTesting() > 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(ControllerQueue, DestroyingReleasesBlockedCallers) {
  auto empty = std::make_unique<ControllerQueue>(1);
  auto full = std::make_unique<ControllerQueue>(1);
  full->put(item(1));
  auto got = std::async(std::launch::async, [q = empty.get()] { return q->get(); });
  auto put = std::async(std::launch::async, [q = full.get()] { return q->put(item(2)); });
  // Destroying a queue its caller has not reached yet would free it under
  // that caller: first both wait inside.
  ASSERT_TRUE(entered(*empty));
  ASSERT_TRUE(entered(*full));
  EXPECT_EQ(got.wait_for(kMustNotFinish), std::future_status::timeout);
  EXPECT_EQ(put.wait_for(kMustNotFinish), std::future_status::timeout);
  testing::internal::CaptureStdout();
  // Each destructor returns only after its waiter has left the queue.
  empty.reset();
  full.reset();
  EXPECT_EQ(got.get(), nullptr);
  EXPECT_FALSE(put.get());
  // The single line comes from the put released by the shutdown, which stored nothing; a get that
  // ends with null prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ControllerQueue::put() - queue full\n");
}

TEST(ControllerQueue, ShutdownLetsConsumersDrainFirst) {
  ControllerQueue queue(4);
  queue.put(item(1));
  queue.put(item(2));
  std::atomic<bool> shutDown{false};
  auto shutter = std::async(std::launch::async, [&] {
    queue.shutdown();
    shutDown = true;
  });
  // Gives the shutdown time to come first, but the result does not hang on it: a get that finds
  // the queue empty earlier waits until shutdown() wakes it, and returns null as well.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(number(queue.get()), 1u);
  EXPECT_EQ(number(queue.get()), 2u);
  EXPECT_EQ(queue.get(), nullptr);
  ASSERT_EQ(shutter.wait_for(kMustFinish), std::future_status::ready);
  EXPECT_FALSE(queue.put(item(3)));
}

namespace {

class Consumer : public SimpleThread {
 public:
  explicit Consumer(ControllerQueue& queue) : queue_(queue) {}
  // Cancels while the members that run() uses still exist; they are gone by the time the base
  // destructor runs.
  ~Consumer() override { cancel(); }
  std::atomic<int> taken{0};

 private:
  void run() override {
    for (;;) {
      // get() can be cancelled only while it waits, so a loop that always finds an item ready
      // needs this cancellation point of its own.
      pthread_testcancel();
      if (queue_.get()) ++taken;
    }
  }
  ControllerQueue& queue_;
};

}  // namespace

TEST(ControllerQueue, CancelledWaiterLeavesTheQueueUsable) {
  SKIP_UNLESS_BLOCKED_THREADS_CANCEL();
  auto queue = std::make_unique<ControllerQueue>(2);
  {
    Consumer consumer(*queue);
    consumer.start();
    queue->put(item(1));
    for (int i = 0; i < 2000 && consumer.taken == 0; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(consumer.taken, 1);
    std::this_thread::sleep_for(20ms);  // let it block in get()
    EXPECT_EQ(consumer.cancel(), 0);
  }
  // The put and get would block if the cancelled thread had kept the queue's lock, so they show
  // that the unwinding released it.
  queue->put(item(2));
  EXPECT_EQ(number(queue->get()), 2u);
  queue.reset();  // would wait for ever if the cancelled get still counted
}

// A negative size makes usable() false from the start, so neither call enters its wait loop: put()
// frees the item and reports it, get() finds nothing stored and returns null.
TEST(ControllerQueue, NegativeSizeGivesAnUnusableQueue) {
  testing::internal::CaptureStdout();
  ControllerQueue queue(-1);
  EXPECT_FALSE(queue.put(item(1)));
  EXPECT_EQ(queue.get(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "ControllerQueue::ControllerQueue: maxQueueSize=-1\n"
            "ControllerQueue::put() - queue full\n");
}

TEST(ControllerQueue, ManyProducersAndConsumers) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 3;
  constexpr uintptr_t kPerProducer = 5000;
  // 16 places for 20000 items make producers and consumers wait for each other again and again.
  ControllerQueue queue(16);
  std::vector<std::vector<uintptr_t>> received(kConsumers);
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    // Each consumer writes to its own vector, so the results need no lock. The vectors are all
    // created beforehand, so the references stay valid.
    consumers.emplace_back([&queue, &mine = received[c]] {
      while (auto p = queue.get()) mine.push_back(number(p));
    });
  }
  std::vector<std::thread> producers;
  for (uintptr_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      // Numbers are unique across producers and start at 1: producer 0 sends 1 to 5000, producer 2
      // sends 10001 to 15000.
      for (uintptr_t i = 0; i < kPerProducer; ++i) queue.put(item(p * kPerProducer + i + 1));
    });
  }
  // Producers are joined before the shutdown because a put after it is refused and its item lost.
  for (auto& t : producers) t.join();
  queue.shutdown();  // consumers drain the rest, then get null
  for (auto& t : consumers) t.join();

  std::vector<int> seen(kProducers * kPerProducer + 1, 0);
  for (const auto& mine : received) {
    // Order is checked within one consumer's list only, since nothing tells how the takes of
    // different consumers interleaved.
    std::vector<uintptr_t> last(kProducers, 0);
    for (uintptr_t n : mine) {
      ++seen[n];
      // Undoes the numbering: 5000 gives 4999 / 5000 = 0, and 5001 gives 1. Without the - 1, item
      // 5000 would count for producer 1.
      const uintptr_t producer = (n - 1) / kPerProducer;
      EXPECT_GT(n, last[producer]);  // each producer's items in order
      last[producer] = n;
    }
  }
  // Starts at 1 because no item has number 0; a count of 0 would be a lost item, 2 a duplicate.
  for (size_t n = 1; n < seen.size(); ++n) ASSERT_EQ(seen[n], 1) << n;
}

TEST(QueuedMessage, OwnsACopyOfTheBytes) {
  uint8_t bytes[3] = {1, 2, 3};
  QueuedMessage message(bytes, 3, 121);
  // Changing the source after construction would show in the message if it had kept the pointer.
  bytes[0] = 9;
  EXPECT_EQ(message.size, 3);
  EXPECT_EQ(message.port, 121);
  EXPECT_EQ(message.bytes[0], 1);
  EXPECT_EQ(message.bytes[2], 3);
  // Zero and negative sizes both give an empty message, with a null pointer and size 0, although
  // the source pointer is valid.
  for (int32_t size : {0, -5}) {
    QueuedMessage empty(bytes, size, 0);
    EXPECT_EQ(empty.bytes, nullptr);
    EXPECT_EQ(empty.size, 0);
  }
}
