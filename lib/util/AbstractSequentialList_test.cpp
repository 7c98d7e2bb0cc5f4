// AbstractSequentialList: positional access through the list iterator a
// subclass supplies (here a LinkedList's), with that iterator's failures.
#include "lib/util/AbstractSequentialList.h"

#include <gtest/gtest.h>

#include <memory>

#include "lib/testsupport/ThrowsExactly.h"
#include "lib/util/LinkedList.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Supplies only size() and listIterator(index), from a linked list.
class IteratorOnlyList : public AbstractSequentialList {
 public:
  // Answers from the backing list, so the size the base class sees rises and falls with what its
  // list iterators insert and remove.
  int size() const override { return backing.size(); }
  ListIterator* listIterator(int index) const override { return backing.listIterator(index); }

  mutable LinkedList backing;
};

// The lists after each step: [a], [a, b], [a, x, b]; then set(1) gives [a, b, b] and remove(0)
// gives [b, b]. set() and remove() hand back the element that was there before.
TEST(AbstractSequentialList, PositionalOperationsGoThroughTheListIterator) {
  String a("a"), b("b"), x("x");
  IteratorOnlyList list;
  list.add(0, &a);
  list.add(1, &b);
  list.add(1, &x);
  EXPECT_EQ(bytesOf(list.toString()), "[a, x, b]");
  EXPECT_EQ(list.get(0), &a);
  EXPECT_EQ(list.get(2), &b);
  EXPECT_EQ(list.set(1, &b), &x);
  EXPECT_EQ(list.remove(0), &a);
  EXPECT_EQ(bytesOf(list.toString()), "[b, b]");
  EXPECT_TRUE(list.add(&x));  // add(size(), x)
  EXPECT_EQ(list.indexOf(&x), 2);
}

// The texts expected here are the linked list's own, so the base class neither checks the index
// first nor rewraps the exception.
TEST(AbstractSequentialList, IteratorFailuresPassThrough) {
  String a("a");
  IteratorOnlyList list;
  list.add(0, &a);
  // Index 1 equals the size, which is a valid place to start an iterator; the failure comes only
  // when next() finds no element there.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { list.get(1); },
                                                    "LinkedList::ListIterator::next"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { list.remove(1); },
                                                    "LinkedList::ListIterator::next"));
  // Index 2 lies past the end of a one-element list, so already making the iterator fails.
  EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>([&] { list.set(2, &a); },
                                                       "LinkedList::ListIterator<init>"));
  EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>([&] { list.add(-1, &a); },
                                                       "LinkedList::ListIterator<init>"));
  // The refused calls neither added nor removed anything.
  EXPECT_EQ(list.size(), 1);
}

}  // namespace
}  // namespace classlib
