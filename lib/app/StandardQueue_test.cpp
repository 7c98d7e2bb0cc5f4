// StandardQueue: first in first out, the empty queue's refusal, and the
// queue's operations reached through the list's interfaces.
#include "lib/app/StandardQueue.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/testsupport/ThrowsExactly.h"

namespace classlib::standard_queue_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Counts the calls of the operations the queue must stand in for.
class CountingQueue : public StandardQueue {
 public:
  int size() const override {
    ++sizeCalls;
    return StandardQueue::size();
  }
  Iterator* iterator() const override {
    ++iteratorCalls;
    return StandardQueue::iterator();
  }

  // The list's interfaces, as the queue's own code reaches them.
  const Collection& asCollection() const { return *this; }
  const List& asList() const { return *this; }

  mutable int sizeCalls = 0;
  mutable int iteratorCalls = 0;
};

TEST(StandardQueueTest, ElementsComeOutInTheOrderTheyWentIn) {
  StandardQueue queue;
  String a("a"), b("b"), c("c");
  EXPECT_TRUE(queue.isEmpty());
  queue.put(&a);
  queue.put(&b);
  queue.put(nullptr);
  queue.put(&c);
  EXPECT_EQ(queue.size(), 4);
  EXPECT_EQ(bytesOf(queue.toString()), "[a, b, null, c]");
  EXPECT_EQ(bytesOf(queue.getClassName()), "StandardQueue");
  const std::unique_ptr<Iterator> it(queue.iterator());
  EXPECT_EQ(it->next(), &a);
  const std::unique_ptr<ListIterator> fromB(queue.listIterator(1));
  EXPECT_EQ(fromB->next(), &b);
  EXPECT_EQ(queue.get(), &a);
  EXPECT_EQ(queue.get(), &b);
  EXPECT_EQ(queue.get(), nullptr);
  EXPECT_EQ(queue.get(), &c);
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { queue.get(); }, "StandardQueue::get"));
}

TEST(StandardQueueTest, ListInterfacesReachTheQueuesOperations) {
  CountingQueue queue;
  String a("a");
  queue.put(&a);
  const Collection& collection = queue.asCollection();
  const List& list = queue.asList();
  EXPECT_EQ(collection.size(), 1);
  EXPECT_EQ(list.size(), 1);
  EXPECT_EQ(queue.sizeCalls, 2);
  delete collection.iterator();
  delete list.iterator();
  EXPECT_EQ(queue.iteratorCalls, 2);
  EXPECT_FALSE(list.isEmpty());
}

}  // namespace
}  // namespace classlib::standard_queue_test
