// AbstractList over a vector-backed fixture that supplies only positional
// access: list equality and hash codes, searches, bulk insertion, the
// unsupported operations, and the positional iterators with their cursor
// rules, failures and concurrent-modification checks.
#include "lib/util/AbstractList.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ListSearches.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorCollection.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;

// Only size() and get(): every change is unsupported.
class ReadOnlyList : public AbstractList {
 public:
  // Stores the addresses only; the elements belong to the caller and must outlive the list.
  ReadOnlyList(std::initializer_list<Object*> initial) : elements(initial) {}
  int size() const override { return static_cast<int>(elements.size()); }
  Object* get(int index) const override {
    // The check has to come first, since operator[] on a vector tests no bounds; its exception is
    // also what an iterator past the end runs into.
    checkRange(index);
    return elements[index];
  }

  // Public so that a test can compare or replace the whole content directly; a direct write leaves
  // the modification count alone.
  std::vector<Object*> elements;
};

// A modifiable list the way a subclass writes one: positional changes that
// count the structural ones.
class ArrayBackedList : public ReadOnlyList {
 public:
  using AbstractList::add;
  using AbstractList::remove;
  using ReadOnlyList::ReadOnlyList;

  // Replacing an element leaves the size as it is and is not counted, so open iterators stay
  // usable after it.
  Object* set(int index, Object* element) override {
    checkRange(index);
    Object* old = elements[index];
    elements[index] = element;
    return old;
  }
  void add(int index, Object* element) override {
    // An index equal to size() means append and is let through, because checkRange accepts only
    // positions that hold an element: with two elements, add(2, e) appends and add(3, e) throws.
    if (index != size()) checkRange(index);
    elements.insert(elements.begin() + index, element);
    // Counted after the insertion, so a refused index leaves both the elements and the count
    // untouched.
    countModification();
  }
  Object* remove(int index) override {
    checkRange(index);
    // Read before the erase, which moves the later elements down over this slot.
    Object* removed = elements[index];
    elements.erase(elements.begin() + index);
    countModification();
    return removed;
  }
};

// Refuses every index it is asked to change, as a list does that shrank.
class RefusingList : public ReadOnlyList {
 public:
  using AbstractList::add;
  using AbstractList::remove;
  using ReadOnlyList::ReadOnlyList;

  Object* set(int, Object*) override { throw refusal(); }
  void add(int, Object*) override { throw refusal(); }
  Object* remove(int) override { throw refusal(); }

 private:
  // Hands back a heap object for the caller to throw, because the library throws its exceptions as
  // pointers.
  static IndexOutOfBoundsException* refusal() {
    return new IndexOutOfBoundsException("RefusingList");
  }
};

// Shared by address among the tests. As a base of the fixture these objects outlive the lists
// local to a test body.
struct AbstractListElements {
  Integer one{1}, two{2}, three{3}, five{5};
  String a{"a"}, b{"b"}, x{"x"}, y{"y"};
};

class AbstractListTest : public ::testing::Test, protected AbstractListElements {};

// The hash starts at 1 and becomes 31 * hash + element hash at each step, a null counting as 0.
// For 1, 2, 3 that gives 32, then 31 * 32 + 2 = 994, then 31 * 994 + 3 = 30817.
TEST_F(AbstractListTest, HashCodeFollowsTheRecurrence) {
  Integer largest(INT_MAX);
  const struct {
    std::vector<Object*> elements;
    int hash;
  } cases[] = {
      {{}, 1},
      {{nullptr}, 31},
      {{&five}, 36},
      {{&one, &two, &three}, 30817},
      // 31 * (31 + INT_MAX) + INT_MAX, modulo 2^32.
      {{&largest, &largest}, 929},
  };
  for (const auto& c : cases) {
    // The constructor takes an initializer list and the case holds a vector, so the list starts
    // empty and gets its content by assignment.
    ArrayBackedList list({});
    list.elements = c.elements;
    EXPECT_EQ(list.hashCode(), c.hash);
    // A call through the Object base has to reach the same override and give the same number.
    EXPECT_EQ(static_cast<const Object&>(list).hashCode(), c.hash);
  }
}

TEST_F(AbstractListTest, EqualityIsElementwiseOverLists) {
  // Equal to `one` but at another address, so `same` can match only if elements are compared by
  // equals() and not by pointer.
  Integer otherOne(1);
  const ArrayBackedList list({&one, nullptr, &two});
  const Object& asObject = list;
  EXPECT_TRUE(asObject.equals(&list));
  const ArrayBackedList same({&otherOne, nullptr, &two});
  const ReadOnlyList sameReadOnly({&one, nullptr, &two});
  const ArrayBackedList reordered({&two, nullptr, &one});
  const ArrayBackedList shorter({&one, nullptr});
  // Same size and same elements as `list`, but index 1 sets a null against `two`, so the null has
  // to be handled before any equals() call on it.
  const ArrayBackedList nullElsewhere({&one, &two, nullptr});
  // Same elements in the same order, yet not a List, which alone must make it unequal.
  const testsupport::VectorCollection<AbstractCollection> notAList({&one, nullptr, &two});
  EXPECT_TRUE(asObject.equals(&same));
  EXPECT_TRUE(asObject.equals(&sameReadOnly));
  EXPECT_FALSE(asObject.equals(&reordered));
  EXPECT_FALSE(asObject.equals(&shorter));
  EXPECT_FALSE(asObject.equals(&nullElsewhere));
  EXPECT_FALSE(asObject.equals(&notAList));
  EXPECT_FALSE(asObject.equals(nullptr));
  EXPECT_TRUE(static_cast<const Collection&>(list).equals(&same));
}

TEST_F(AbstractListTest, SearchesFromEitherEnd) {
  const ArrayBackedList list({&a, nullptr, &b, &a, nullptr});
  // The temporary "a" equals the stored one without being it. It occurs at 0 and 3 and null at 1
  // and 4, so first and last searches give different answers; b occurs once and x not at all.
  testsupport::expectSearchesFromEitherEnd(list, String("a"), b, x);
  EXPECT_EQ(bytesOf(list.toString()), "[a, null, b, a, null]");
}

TEST_F(AbstractListTest, ChangesThroughThePositionalOperations) {
  ArrayBackedList list({&a, &b});
  EXPECT_TRUE(list.add(&x));
  EXPECT_EQ(list.elements, (std::vector<Object*>{&a, &b, &x}));
  EXPECT_TRUE(list.remove(&b));
  EXPECT_EQ(list.elements, (std::vector<Object*>{&a, &x}));

  const testsupport::VectorCollection<AbstractCollection> empty({});
  const testsupport::VectorCollection<AbstractCollection> xy({&x, &y});
  ArrayBackedList target({&a, &b});
  // Inserting nothing reports no change and must not count as one, or open iterators would fail
  // for no reason.
  EXPECT_FALSE(target.addAll(1, &empty));
  EXPECT_EQ(target.getModCount(), 0);
  // Each element goes in one place after the one before, x at 1 and y at 2, so the source order is
  // kept and b moves from 1 to 3.
  EXPECT_TRUE(target.addAll(1, &xy));
  EXPECT_EQ(target.elements, (std::vector<Object*>{&a, &x, &y, &b}));
  EXPECT_TRUE(target.addAll(&xy));
  EXPECT_EQ(target.elements, (std::vector<Object*>{&a, &x, &y, &b, &x, &y}));

  // The end index is exclusive: positions 1, 2 and 3 go, which held x, y and b, and the last x and
  // y close up behind a.
  target.removeRange(1, 4);
  EXPECT_EQ(target.elements, (std::vector<Object*>{&a, &x, &y}));
  const int changes = target.getModCount();
  target.clear();
  EXPECT_TRUE(target.isEmpty());
  // clear() takes the three elements out through the positional remove(), and each removal counts
  // once.
  EXPECT_EQ(target.getModCount(), changes + 3);
}

TEST_F(AbstractListTest, UnsupportedChangesThrow) {
  ReadOnlyList list({&a});
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.set(0, &b); },
                                              "AbstractList::set: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.add(0, &b); },
                                              "AbstractList::add: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.add(&b); },
                                              "AbstractList::add: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.remove(0); },
                                              "AbstractList::remove: unsupported operation"));
  // clear() has no message of its own: it ends in the positional remove() and fails with that
  // one's text.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { list.clear(); },
                                              "AbstractList::remove: unsupported operation"));
  // Not an index failure: passes through the iterator unchanged.
  const std::unique_ptr<ListIterator> it(list.listIterator());
  // set() needs an element returned by a move first; without this step it would fail with
  // IllegalStateException before reaching the list.
  it->next();
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->set(&b); },
                                              "AbstractList::set: unsupported operation"));
  EXPECT_EQ(list.elements, (std::vector<Object*>{&a}));
}

TEST_F(AbstractListTest, ListIteratorStartsAnywhereFromZeroToSize) {
  const ArrayBackedList list({&a, &b});
  const std::unique_ptr<ListIterator> atEnd(list.listIterator(2));
  EXPECT_FALSE(atEnd->hasNext());
  EXPECT_EQ(atEnd->previous(), &b);
  // For two elements the valid starting points are 0, 1 and 2, so -1 and 3 are the nearest refused
  // values on either side.
  for (const int index : {-1, 3, INT_MIN}) {
    // The delete only matters if the call returns after all: the iterator is then freed instead of
    // leaked while the expectation fails.
    EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>([&] { delete list.listIterator(index); },
                                                         "AbstractList::listIterator"))
        << index;
  }
  // Index 2 is a valid place for a cursor but holds no element, so get() refuses what
  // listIterator() accepted above.
  EXPECT_TRUE(
      throwsExactly<IndexOutOfBoundsException>([&] { list.get(2); }, "AbstractList::checkRange"));
}

TEST_F(AbstractListTest, IteratorFailuresAtTheEndsAndWithoutAnElement) {
  ArrayBackedList list({&a});
  const std::unique_ptr<Iterator> it(list.iterator());
  // No element has been returned yet, so there is nothing to remove.
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->remove(); },
                                                   "AbstractList::Iterator::remove"));
  EXPECT_EQ(it->next(), &a);
  EXPECT_FALSE(it->hasNext());
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { it->next(); }, "AbstractList::Iterator::next"));
  // The failed next() did not forget the element returned before it, so this removes a; the
  // removal then uses it up, and a second one fails.
  it->remove();
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->remove(); },
                                                   "AbstractList::Iterator::remove"));
  EXPECT_TRUE(list.isEmpty());

  ArrayBackedList two({&a, &b});
  const std::unique_ptr<ListIterator> li(two.listIterator());
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { li->previous(); },
                                                    "AbstractList::ListIterator::previous"));
  EXPECT_EQ(li->nextIndex(), -1);  // the cursor stays lowered
  // The failed previous() returned no element, so set() still has nothing to replace.
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { li->set(&x); },
                                                   "AbstractList::ListIterator::set"));
}

TEST_F(AbstractListTest, CursorAfterRemoveDependsOnTheLastMove) {
  ArrayBackedList list({&a, &b, &x});
  // Starts between a and b. next() moves the cursor to 2 and removing b takes it back to 1, in
  // front of x; previous() moves it to 0, where it stays when a is removed and x slides into
  // place.
  const std::unique_ptr<ListIterator> it(list.listIterator(1));
  EXPECT_EQ(it->next(), &b);
  it->remove();  // after next: the cursor drops
  EXPECT_EQ(it->nextIndex(), 1);
  EXPECT_EQ(it->previous(), &a);
  it->remove();  // after previous: the cursor stays
  EXPECT_EQ(it->nextIndex(), 0);
  EXPECT_EQ(list.elements, (std::vector<Object*>{&x}));
  EXPECT_EQ(it->next(), &x);
}

TEST_F(AbstractListTest, SetAndAddThroughTheListIterator) {
  ArrayBackedList list({&a, &b});
  const std::unique_ptr<ListIterator> it(list.listIterator());
  EXPECT_EQ(it->next(), &a);
  it->set(&x);  // replaces what next returned
  EXPECT_EQ(it->next(), &b);
  // Turning round returns the same element again, since the cursor only steps back over it.
  EXPECT_EQ(it->previous(), &b);
  it->set(&y);  // replaces what previous returned
  // The list is x, y with the cursor at 1, so a lands at index 1 and the cursor moves on to 2,
  // still in front of y.
  it->add(&a);  // before the cursor
  EXPECT_EQ(it->nextIndex(), 2);
  EXPECT_EQ(it->next(), &y);
  EXPECT_EQ(list.elements, (std::vector<Object*>{&x, &a, &y}));
  // Appends at index 3 and forgets the last returned element, so set() and remove() both fail
  // until the next move.
  it->add(&b);
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->set(&x); },
                                                   "AbstractList::ListIterator::set"));
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->remove(); },
                                                   "AbstractList::Iterator::remove"));
  EXPECT_EQ(list.elements, (std::vector<Object*>{&x, &a, &y, &b}));
}

TEST_F(AbstractListTest, IndexRefusalsInsideTheIteratorBecomeNoSuchElement) {
  RefusingList list({&a, &b});
  const std::unique_ptr<ListIterator> it(list.listIterator());
  it->next();
  // The iterator turns the list's IndexOutOfBoundsException into its own kind of failure. A
  // refused set() keeps the returned element, so the remove() below still gets as far as the list.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->set(&x); },
                                                    "AbstractList::ListIterator::set"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->remove(); },
                                                    "AbstractList::Iterator::remove"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->add(&x); },
                                                    "AbstractList::ListIterator::add"));
  EXPECT_EQ(it->nextIndex(), 2);  // add raised the cursor all the same
}

TEST_F(AbstractListTest, ChangesBehindAnIteratorAreDetected) {
  ArrayBackedList list({&a, &b, &x});
  const std::unique_ptr<ListIterator> it(list.listIterator());
  const std::unique_ptr<Iterator> plain(list.iterator());
  it->next();
  plain->next();
  // Changes the list directly, so both iterators now hold an outdated modification count.
  list.add(&y);
  EXPECT_TRUE(it->hasNext());  // answers without checking
  const char* const changed = "AbstractList::Iterator: concurrent modification";
  // Index 1 still holds an element, so the fetch succeeds and the outdated count is what makes the
  // call fail.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { plain->next(); }, changed));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->remove(); }, changed));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->set(&y); }, changed));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->add(&y); }, changed));

  // A list that shrank below the cursor fails the fetch first.
  ArrayBackedList shrinking({&a, &b});
  const std::unique_ptr<Iterator> behind(shrinking.iterator());
  behind->next();
  // Leaves one element while the iterator's cursor is at 1, one past the last valid index.
  shrinking.remove(1);
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { behind->next(); },
                                                    "AbstractList::Iterator::next"));

  // The iterator's own changes keep it in step.
  ArrayBackedList own({&a, &b});
  const std::unique_ptr<ListIterator> walker(own.listIterator());
  walker->next();
  walker->remove();
  // Removing a put the cursor back to 0, so x goes in there and the cursor moves to 1, in front of
  // b.
  walker->add(&x);
  EXPECT_EQ(walker->next(), &b);
}

}  // namespace
}  // namespace classlib
