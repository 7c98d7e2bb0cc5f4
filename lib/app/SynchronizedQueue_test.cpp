// SynchronizedQueue: order, the bound that blocks put(), interruption by
// releaseWaiters() with the call after it, a release that changes nothing,
// text under the lock, refused iterators (also through the list's
// interfaces), destruction with callers still blocked, cancelled callers,
// and producers and consumers at once.
#include "lib/app/SynchronizedQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/WaitUntil.h"
#include "platform/TestUnit.h"

namespace classlib::synchronized_queue_test {
namespace {

using testsupport::bytesOf;
using testsupport::ThreadId;
using testsupport::throwsExactly;
using testsupport::waitUntil;

// Probed while the process has one thread.
const bool kCancellationWorks = platform::TestUnit::threadCancellationWorks();

// One put() or get() on its own thread, with how it ended.
class Caller {
 public:
  // Puts `element`.
  Caller(SynchronizedQueue& queue, Object* element)
      : thread_([this, &queue, element] { call([&] { queue.put(element); }); }) {}
  // Gets.
  explicit Caller(SynchronizedQueue& queue)
      : thread_([this, &queue] { call([&] { taken_ = queue.get(); }); }) {}
  // The thread's body writes to this object, so it has to end before the members go.
  ~Caller() {
    testsupport::joinWhen(thread_, [this] { return done(); });
  }

  // done_ is tested first, so a thread that has finished its call is not taken for one blocked in
  // it.
  bool blocked() const { return !done_ && id_.sleeps(); }
  bool done() const { return done_; }
  Object* taken() const { return taken_; }
  // The message of the InterruptedException the call ended with; "" for
  // none.
  std::string interruption() const { return interruption_; }

 private:
  template <class Call>
  void call(Call&& body) {
    // Recorded on the new thread itself and before the body can block, because blocked() asks id_
    // whether that thread sleeps.
    id_.record();
    try {
      body();
    } catch (InterruptedException* e) {
      // The queue throws a pointer made with new, so the catcher deletes it, after copying the
      // message out. An exception of another type would leave the thread's function and end the
      // process.
      interruption_ = bytesOf(e->getMessage());
      delete e;
    }
    // Set last: the atomic store publishes taken_ and interruption_, which are plain fields, so a
    // test may read them once done() has returned true.
    done_ = true;
  }

  ThreadId id_;
  Object* taken_ = nullptr;
  std::string interruption_;
  std::atomic<bool> done_{false};
  // Declared last because members are initialized in declaration order: the thread starts at once
  // and uses the fields above.
  std::thread thread_;
};

// The size is checked in the first member initializer, so -1 never reaches fullSemaphore_, which
// would refuse it with its own Exception and message.
TEST(SynchronizedQueueTest, NegativeSizeIsRefused) {
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { SynchronizedQueue(-1); },
                                                      "SynchronizedQueue<init>: maxQueueSize=-1"));
}

TEST(SynchronizedQueueTest, ElementsComeOutInOrderAndTextIsBuiltUnderTheLock) {
  SynchronizedQueue queue;
  String a("a"), b("b");
  EXPECT_TRUE(queue.isEmpty());
  queue.put(&a);
  queue.put(&b);
  EXPECT_EQ(bytesOf(queue.toString()), "[a, b]");
  EXPECT_EQ(queue.size(), 2);
  EXPECT_EQ(bytesOf(queue.getClassName()), "SynchronizedQueue");
  EXPECT_EQ(queue.get(), &a);
  EXPECT_EQ(queue.get(), &b);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(bytesOf(queue.toString()), "[]");
}

// The list is hidden: its operations, which would bypass the lock, the
// semaphores and the bound, cannot be called on a queue.
template <class Queue, class = void>
struct HasListAddLast : std::false_type {};
// Access is checked during substitution, so an addLast() that is inaccessible through the
// protected base drops this specialization and leaves the false one above.
template <class Queue>
struct HasListAddLast<Queue, std::void_t<decltype(std::declval<Queue&>().addLast(nullptr))>>
    : std::true_type {};
template <class Queue, class = void>
struct HasListClear : std::false_type {};
template <class Queue>
struct HasListClear<Queue, std::void_t<decltype(std::declval<Queue&>().clear())>> : std::true_type {
};
// Shows that the checks can succeed at all; otherwise a misspelt call would make the negative
// assertions below pass for every type.
static_assert(HasListAddLast<LinkedList>::value && HasListClear<LinkedList>::value,
              "the checks see the list's operations where they are public");
static_assert(!HasListAddLast<SynchronizedQueue>::value, "the list's addLast is hidden");
static_assert(!HasListClear<SynchronizedQueue>::value, "the list's clear is hidden");
static_assert(!std::is_convertible_v<SynchronizedQueue*, LinkedList*>, "no way to the list");
static_assert(!std::is_convertible_v<SynchronizedQueue*, Collection*>, "no way to the list");
static_assert(std::is_convertible_v<SynchronizedQueue*, XxQueue*>, "the queue's face");

// The list's interfaces, as the queue's own code reaches them.
class ListView : public SynchronizedQueue {
 public:
  // The conversion to a protected base compiles only inside the class and those derived from it,
  // hence a member function here.
  const Collection& asCollection() const { return *this; }
  const List& asList() const { return *this; }
};

TEST(SynchronizedQueueTest, IteratorsAreRefusedAlsoThroughTheListInterfaces) {
  ListView queue;
  const Collection& collection = queue.asCollection();
  const List& list = queue.asList();
  const std::string iterator = "SynchronizedQueue::iterator: unsupported method!";
  const std::string listIterator = "SynchronizedQueue::listIterator: unsupported method!";
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { queue.iterator(); }, iterator));
  // Called through the base, so this holds only while the queue's override replaces the list's
  // iterator().
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { collection.iterator(); }, iterator));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.listIterator(); }, listIterator));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.listIterator(0); }, listIterator));
}

// The two puts bring fullSemaphore_ from 2 to 0, so the third waits. get() takes a and hands its
// unit to that waiter, which then finds 1 element under a bound of 2 and appends c.
TEST(SynchronizedQueueTest, PutBlocksWhileTheQueueIsFull) {
  SynchronizedQueue queue(2);
  String a("a"), b("b"), c("c");
  queue.put(&a);
  queue.put(&b);
  Caller third(queue, &c);
  ASSERT_TRUE(waitUntil([&] { return third.blocked(); }));
  EXPECT_EQ(queue.get(), &a);
  EXPECT_TRUE(waitUntil([&] { return third.done(); }));
  EXPECT_EQ(third.interruption(), "");
  EXPECT_EQ(bytesOf(queue.toString()), "[b, c]");
}

// With a bound of 0 the semaphore starts without units. The release hands one to the waiter, but
// the check under the lock still sees 0 >= 0, so put() throws and stores nothing.
TEST(SynchronizedQueueTest, PutIntoAQueueOfNoPlacesWaitsForTheRelease) {
  SynchronizedQueue queue(0);
  String a("a");
  Caller put(queue, &a);
  ASSERT_TRUE(waitUntil([&] { return put.blocked(); }));
  queue.releaseWaiters();
  EXPECT_TRUE(waitUntil([&] { return put.done(); }));
  EXPECT_EQ(put.interruption(), "SynchronizedQueue::put");
  EXPECT_TRUE(queue.isEmpty());
}

TEST(SynchronizedQueueTest, ReleasedGetFailsAndSoDoesTheNextThenGetsBlockAgain) {
  SynchronizedQueue queue;
  {
    Caller blocked(queue);
    ASSERT_TRUE(waitUntil([&] { return blocked.blocked(); }));
    queue.releaseWaiters();
    EXPECT_TRUE(waitUntil([&] { return blocked.done(); }));
    EXPECT_EQ(blocked.interruption(), "SynchronizedQueue::get");
  }
  // releaseWaiters() gave the blocked getter a unit and also raised the count from 0 to 1. This
  // call takes that leftover without blocking and finds the list empty; the count is then 0 again,
  // so the next getter blocks.
  EXPECT_TRUE(throwsExactly<InterruptedException>([&] { queue.get(); }, "SynchronizedQueue::get"));
  String a("a");
  Caller next(queue);
  ASSERT_TRUE(waitUntil([&] { return next.blocked(); }));
  queue.put(&a);
  EXPECT_TRUE(waitUntil([&] { return next.done(); }));
  EXPECT_EQ(next.taken(), &a);
}

TEST(SynchronizedQueueTest, ReleaseWithNobodyWaitingOnAPartlyFilledQueueChangesNothing) {
  SynchronizedQueue queue(3);
  String a("a"), b("b"), c("c"), d("d");
  queue.put(&a);
  // Here the semaphores hold 1 element and 2 places; releaseAll() raises only a count of 0, so
  // both stay. An extra place would let the fourth put below past its wait, to fail at the bound
  // instead of blocking.
  queue.releaseWaiters();
  EXPECT_EQ(queue.get(), &a);
  queue.put(&b);
  queue.put(&c);
  queue.put(&d);
  String e("e");
  Caller fourth(queue, &e);
  EXPECT_TRUE(waitUntil([&] { return fourth.blocked(); }));
  EXPECT_EQ(queue.get(), &b);
  EXPECT_TRUE(waitUntil([&] { return fourth.done(); }));
  EXPECT_EQ(bytesOf(queue.toString()), "[c, d, e]");
}

TEST(SynchronizedQueueTest, DestructionInterruptsBlockedCallersAndWaitsForThemToLeave) {
  auto queue = std::make_unique<SynchronizedQueue>(1);
  String a("a"), b("b");
  queue->put(&a);
  auto getter = std::make_unique<SynchronizedQueue>();
  Caller put(*queue, &b);
  Caller get(*getter);
  ASSERT_TRUE(waitUntil([&] { return put.blocked() && get.blocked(); }));
  // The destructor returns once the caller has left put(), which can be before its thread has
  // recorded the interruption; hence the wait for done() below.
  queue.reset();
  getter.reset();
  EXPECT_TRUE(waitUntil([&] { return put.done() && get.done(); }));
  EXPECT_EQ(put.interruption(), "SynchronizedQueue::put");
  EXPECT_EQ(get.interruption(), "SynchronizedQueue::get");
}

TEST(SynchronizedQueueTest, CancelledGetterLeavesTheQueueWorking) {
  if (!kCancellationWorks) GTEST_SKIP() << "this runtime cannot cancel a blocked thread";
  SynchronizedQueue queue;
  EXPECT_TRUE(testsupport::cancelOnceBlocked([&] { queue.get(); }));
  String a("a");
  // The cancelled getter gave up its place among the blocked, so this put's signal raises the
  // count. Were the unit handed to the departed waiter instead, the get() below would block.
  queue.put(&a);
  EXPECT_EQ(queue.size(), 1);  // the queue's lock is free
  EXPECT_EQ(queue.get(), &a);
}

TEST(SynchronizedQueueTest, ProducersAndConsumersPassEveryElementOnceInOrder) {
  constexpr int kProducers = 2;
  constexpr int kConsumers = 2;
  constexpr int kPerThread = 500;
  SynchronizedQueue queue(4);
  std::vector<std::unique_ptr<Integer>> elements;
  for (int i = 0; i < kProducers * kPerThread; ++i)
    elements.push_back(std::make_unique<Integer>(i));
  // Sized before the threads start and not resized later, so each consumer can append to its own
  // vector by reference without a lock.
  std::vector<std::vector<int>> received(kConsumers);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  // Each thread stops at an interruption: the bound below ends a stuck run.
  auto untilInterrupted = [&](auto&& calls) {
    try {
      calls();
    } catch (InterruptedException* e) {
      delete e;
    }
    // Counted after an interruption too, so allFinished() becomes true however the threads ended.
    ++finished;
  };
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      untilInterrupted([&] {
        // Producer p puts the values from p * 500 up, so producer 0 has 0..499 and producer 1 has
        // 500..999. The queue stores only pointers; elements keeps ownership until the threads are
        // joined.
        for (int i = 0; i < kPerThread; ++i) queue.put(elements[p * kPerThread + i].get());
      });
    });
  }
  for (auto& mine : received) {
    threads.emplace_back([&] {
      untilInterrupted([&] {
        for (int i = 0; i < kPerThread; ++i) mine.push_back(queue.get()->hashCode());
      });
    });
  }
  const auto allFinished = [&] { return finished == kProducers + kConsumers; };
  EXPECT_TRUE(waitUntil(allFinished, 60000));
  // Runs only if the wait above gave up. One release may not be enough: a woken call whose
  // condition holds succeeds, and its thread can block again in a later call.
  for (int round = 0; round < 1000 && !allFinished(); ++round) queue.releaseWaiters();
  for (auto& thread : threads) testsupport::joinWhen(thread, [] { return true; });
  // Every element arrived once, and each consumer saw each producer's
  // elements in the order they were put.
  std::vector<bool> seen(size_t{kProducers} * kPerThread, false);
  for (const auto& mine : received) {
    EXPECT_EQ(mine.size(), static_cast<size_t>(kPerThread));
    std::vector<int> last(kProducers, -1);
    for (const int value : mine) {
      // Dividing by 500 gives the producer: 737 belongs to producer 1 and must exceed the last
      // value this consumer had from it. Starting at -1 lets 0 pass. Order between the two
      // consumers is not compared.
      EXPECT_GT(value, last[value / kPerThread]);
      last[value / kPerThread] = value;
      // Two consumers with 500 values each and no value twice make 1000 different ones, so none
      // was lost.
      EXPECT_FALSE(seen[value]);
      seen[value] = true;
    }
  }
  EXPECT_TRUE(queue.isEmpty());
}

}  // namespace
}  // namespace classlib::synchronized_queue_test
