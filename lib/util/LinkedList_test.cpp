// LinkedList: the double-ended queue operations, positional access from
// both ends, searches, bulk insertion (also of the list into itself), the
// index failures, the link-following list iterator with its cursor rules
// and its refusal to touch entries after the list changed, the positional
// iterator, equality, hash codes, text, copies, and a subclass that
// overrides the size and iterator operations.
#include "lib/util/LinkedList.h"

#include <gtest/gtest.h>

#include <functional>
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
using Pointers = std::vector<Object*>;
using SourceCollection = testsupport::VectorCollection<AbstractCollection>;

// toArray() follows the forward links only, so tests that care about the backward ones also ask
// getLast() or lastIndexOf(). The size comes from the virtual size().
Pointers contentsOf(const LinkedList& list) {
  const std::unique_ptr<Object*[]> array = list.toArray();
  return Pointers(array.get(), array.get() + list.size());
}

// Appends one by one, so the modification count rises by one for each element.
void appendAll(LinkedList& list, const Pointers& elements) {
  for (Object* e : elements) list.add(e);
}

// The strings belong to the fixture and outlive the lists of the test bodies, as they must, since
// a list neither copies nor deletes its elements.
class LinkedListTest : public ::testing::Test {
 protected:
  String a{"a"}, b{"b"}, c{"c"}, x{"x"}, y{"y"};
};

TEST_F(LinkedListTest, NewListIsEmptyAndStaysUsableAfterFailures) {
  LinkedList list;
  EXPECT_EQ(list.size(), 0);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(bytesOf(list.toString()), "[]");
  // A list's hash code starts from 1, so that is what an empty list gives.
  EXPECT_EQ(list.hashCode(), 1);
  EXPECT_NE(list.toArray(), nullptr);
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { list.getFirst(); }, "LinkedList::getFirst"));
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { list.getLast(); }, "LinkedList::getLast"));
  // The message names remove, not removeFirst, because the failure comes from unlink() being given
  // the header.
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { list.removeFirst(); }, "LinkedList::remove"));
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { list.removeLast(); }, "LinkedList::remove"));
  EXPECT_TRUE(list.isEmpty());
  // Works only if the failed removals left the header linked to itself.
  list.add(&a);
  EXPECT_EQ(contentsOf(list), (Pointers{&a}));
}

// addFirst() and addLast() both insert next to the header, so the order must come out the same
// whichever end each element came in by.
TEST_F(LinkedListTest, BothEnds) {
  LinkedList list;
  list.addLast(&b);
  list.addFirst(&a);
  list.addLast(&c);
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b, &c}));
  EXPECT_EQ(list.getFirst(), &a);
  EXPECT_EQ(list.getLast(), &c);
  EXPECT_EQ(list.removeFirst(), &a);
  EXPECT_EQ(list.removeLast(), &c);
  EXPECT_EQ(contentsOf(list), (Pointers{&b}));
  EXPECT_EQ(list.removeLast(), &b);
  EXPECT_TRUE(list.isEmpty());
}

// entry() and the iterator's constructor both choose their direction by comparing the index with
// half the length. Lengths 0 to 9 cover odd and even halves and the indexes on either side of the
// turning point.
TEST_F(LinkedListTest, EveryIndexOfListsOfSeveralLengths) {
  // Keeps the integers alive, as the lists do not own them.
  std::vector<std::unique_ptr<Integer>> numbers;
  for (int n = 0; n <= 9; ++n) {
    LinkedList list;
    Pointers expected;
    for (int i = 0; i < n; ++i) {
      numbers.push_back(std::make_unique<Integer>(i));
      list.add(numbers.back().get());
      expected.push_back(numbers.back().get());
    }
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(list.get(i), expected[i]) << i << " of " << n;
      const std::unique_ptr<ListIterator> it(list.listIterator(i));
      EXPECT_EQ(it->nextIndex(), i);
      EXPECT_EQ(it->next(), expected[i]) << i << " of " << n;
    }
    // A start at size() is allowed and stands after the last element; for length 0 it is also the
    // beginning.
    const std::unique_ptr<ListIterator> atEnd(list.listIterator(n));
    EXPECT_FALSE(atEnd->hasNext());
    EXPECT_EQ(atEnd->hasPrevious(), n > 0);
  }
}

// The list grows as [b], [b, c], [a, b, c], [a, b, x, c]; the changes below then replace x by y
// and remove it.
TEST_F(LinkedListTest, PositionalChanges) {
  LinkedList list;
  list.add(0, &b);
  list.add(1, &c);  // index size() appends
  list.add(0, &a);
  list.add(2, &x);
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b, &x, &c}));
  const int changes = list.getModCount();
  EXPECT_EQ(list.set(2, &y), &x);
  EXPECT_EQ(list.getModCount(), changes);  // not structural
  EXPECT_EQ(list.remove(2), &y);
  EXPECT_EQ(list.remove(0), &a);
  EXPECT_EQ(contentsOf(list), (Pointers{&b, &c}));
}

// With two elements, index 2 is refused by get(), set() and remove() but would be valid for add(),
// which is why add() is tried with 3.
TEST_F(LinkedListTest, IndexFailuresLeaveTheListAsItWas) {
  LinkedList list;
  appendAll(list, {&a, &b});
  const std::function<void()> calls[] = {
      [&] { list.get(2); },      [&] { list.get(-1); },    [&] { list.set(2, &x); },
      [&] { list.remove(2); },   [&] { list.remove(-1); }, [&] { list.add(3, &x); },
      [&] { list.add(-1, &x); },
  };
  for (const auto& call : calls) {
    EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>(call, "AbstractList::checkRange"));
  }
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b}));
  LinkedList empty;
  EXPECT_TRUE(
      throwsExactly<IndexOutOfBoundsException>([&] { empty.get(0); }, "AbstractList::checkRange"));
}

TEST_F(LinkedListTest, SearchesAndRemovalByElement) {
  LinkedList list;
  // Equal to `a` in text but a different object, so a match shows that equals() is used and not
  // the address.
  String otherA("a");
  appendAll(list, {&a, nullptr, &b, &a, nullptr});
  testsupport::expectSearchesFromEitherEnd(list, otherA, b, x);
  // Only the first match goes: removing null leaves [a, b, a, null], and removing by otherA then
  // leaves [b, a, null].
  EXPECT_TRUE(list.remove(nullptr));
  EXPECT_TRUE(list.remove(&otherA));
  EXPECT_FALSE(list.remove(&x));
  EXPECT_EQ(contentsOf(list), (Pointers{&b, &a, nullptr}));
}

TEST_F(LinkedListTest, ClearCountsAndRelinksTheHeader) {
  LinkedList list;
  list.clear();
  EXPECT_EQ(list.getModCount(), 1);  // also when already empty
  appendAll(list, {&a, &b, &c});
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  // add() reaches the list through the header's previous link and addFirst() through its next
  // link, so both must have been reset by clear().
  list.add(&x);
  list.addFirst(&y);
  EXPECT_EQ(contentsOf(list), (Pointers{&y, &x}));
}

TEST_F(LinkedListTest, AddAllInsertsInTheArgumentsOrderCountingOnce) {
  LinkedList list;
  appendAll(list, {&a, &b});
  const SourceCollection xy({&x, &y});
  const int changes = list.getModCount();
  // The whole insertion counts as one change, where two add() calls would count two.
  EXPECT_TRUE(list.addAll(1, &xy));
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &x, &y, &b}));
  EXPECT_EQ(list.getModCount(), changes + 1);
  // Appending gives [a, x, y, b, x, y]; the insertion at 0 then puts another x, y in front.
  EXPECT_TRUE(list.addAll(&xy));
  EXPECT_TRUE(list.addAll(0, &xy));
  EXPECT_EQ(contentsOf(list), (Pointers{&x, &y, &a, &x, &y, &b, &x, &y}));
  EXPECT_EQ(bytesOf(list.toString()), "[x, y, a, x, y, b, x, y]");
  EXPECT_EQ(list.getLast(), &y);
  EXPECT_EQ(list.lastIndexOf(&a), 2);  // the backward links are whole too
}

// The elements are taken before anything is linked, so the walk over the list never meets its own
// insertions.
TEST_F(LinkedListTest, AddAllOfTheListItself) {
  // Inserting [a, b] into itself at either end gives the same contents; only index 1, which splits
  // the old pair, shows where the new elements went.
  const struct {
    int index;
    Pointers result;
  } cases[] = {
      {2, {&a, &b, &a, &b}},
      {0, {&a, &b, &a, &b}},
      {1, {&a, &a, &b, &b}},
  };
  for (const auto& c : cases) {
    LinkedList list;
    appendAll(list, {&a, &b});
    EXPECT_TRUE(list.addAll(c.index, &list));
    EXPECT_EQ(contentsOf(list), c.result) << c.index;
  }
  LinkedList list;
  appendAll(list, {&a, &b});
  EXPECT_TRUE(list.addAll(&list));
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b, &a, &b}));
}

TEST_F(LinkedListTest, AddAllFailures) {
  LinkedList list;
  appendAll(list, {&a, &b});
  const SourceCollection empty({});
  const SourceCollection xy({&x, &y});
  const int changes = list.getModCount();
  EXPECT_FALSE(list.addAll(99, &empty));  // the index is not looked at
  EXPECT_EQ(list.getModCount(), changes);
  EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>([&] { list.addAll(3, &xy); },
                                                       "AbstractList::checkRange"));
  EXPECT_EQ(list.getModCount(), changes + 1);  // counted before the check

  // A collection that yields fewer elements than its size says.
  class ShortCollection : public SourceCollection {
   public:
    using SourceCollection::SourceCollection;
    // Claims 3 elements while holding 2, so addAll() asks for a third and the source's iterator
    // throws.
    int size() const override { return SourceCollection::size() + 1; }
  };
  const ShortCollection shortOne({&x, &y});
  // Two entries have been made by the time of the failure but none is linked, so they are freed
  // without the list having seen them.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { list.addAll(1, &shortOne); },
                                                    "VectorIterator::next"));
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b}));
  // The backward search counts down from size_ - 1, so 0 shows that both the size and the previous
  // links are as they were.
  EXPECT_EQ(list.lastIndexOf(&a), 0);
}

TEST_F(LinkedListTest, ListIteratorBoundsAndEnds) {
  LinkedList list;
  appendAll(list, {&a, &b});
  // Valid starts for two elements are 0, 1 and 2; these are the nearest values outside. The delete
  // matters only if no exception comes, when it frees the iterator.
  for (const int index : {-1, 3}) {
    EXPECT_TRUE(throwsExactly<IndexOutOfBoundsException>([&] { delete list.listIterator(index); },
                                                         "LinkedList::ListIterator<init>"))
        << index;
  }
  const std::unique_ptr<ListIterator> it(list.listIterator());
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->previous(); },
                                                    "LinkedList::ListIterator::previous"));
  // A new iterator has returned nothing yet, so both remove() and set() must refuse, each with its
  // own exception type.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->remove(); }, "LinkedList::remove"));
  EXPECT_TRUE(
      throwsExactly<IllegalStateException>([&] { it->set(&x); }, "LinkedList::ListIterator::set"));
  EXPECT_EQ(it->next(), &a);
  EXPECT_EQ(it->next(), &b);
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { it->next(); }, "LinkedList::ListIterator::next"));
  // The failed next() did not move the cursor: it still stands at 2, after b.
  EXPECT_EQ(it->previousIndex(), 1);
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &b}));
}

// The list goes from [a, b, c] to [a, c], [c], [x] and [x, y], all through one iterator, which
// renews its copy of the modification count after each change of its own and so keeps working.
TEST_F(LinkedListTest, ListIteratorChangesAtTheCursor) {
  LinkedList list;
  appendAll(list, {&a, &b, &c});
  const std::unique_ptr<ListIterator> it(list.listIterator(1));
  EXPECT_EQ(it->next(), &b);
  it->remove();  // after next: nextIndex drops
  EXPECT_EQ(it->nextIndex(), 1);
  EXPECT_EQ(it->previous(), &a);
  it->remove();  // after previous: nextIndex stays
  EXPECT_EQ(it->nextIndex(), 0);
  EXPECT_EQ(it->next(), &c);
  it->set(&x);
  it->add(&y);  // before the cursor, after x
  EXPECT_EQ(it->nextIndex(), 2);
  EXPECT_FALSE(it->hasNext());
  // add() forgets the last returned entry, so neither set() nor remove() has one to work on until
  // the cursor moves again.
  EXPECT_TRUE(
      throwsExactly<IllegalStateException>([&] { it->set(&a); }, "LinkedList::ListIterator::set"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { it->remove(); }, "LinkedList::remove"));
  // The element just added lies directly before the cursor, so previous() returns it.
  EXPECT_EQ(it->previous(), &y);
  EXPECT_EQ(contentsOf(list), (Pointers{&x, &y}));
  EXPECT_EQ(list.getFirst(), &x);
  EXPECT_EQ(list.getLast(), &y);
}

// Each iterator operation that checks, on an iterator whose last returned
// entry the list itself has since freed.
TEST_F(LinkedListTest, ListIteratorRefusesToWorkAfterTheListChanged) {
  const struct {
    const char* name;
    std::function<void(ListIterator&)> call;
  } operations[] = {
      {"next", [](ListIterator& it) { it.next(); }},
      {"previous", [](ListIterator& it) { it.previous(); }},
      {"remove", [](ListIterator& it) { it.remove(); }},
      {"set", [&](ListIterator& it) { it.set(&x); }},
      {"add", [&](ListIterator& it) { it.add(&x); }},
  };
  // Between them these take away the entry the iterator last returned, or leave it in place and
  // only add others; the iterator must refuse in both cases.
  const struct {
    const char* name;
    std::function<void(LinkedList&)> change;
  } changes[] = {
      {"removeFirst", [](LinkedList& list) { list.removeFirst(); }},
      {"clear", [](LinkedList& list) { list.clear(); }},
      {"add", [&](LinkedList& list) { list.add(&y); }},
      {"addAll", [&](LinkedList& list) { list.addAll(&list); }},
  };
  // Every pair gets a fresh list and iterator, 4 changes by 5 operations, as one failed pair would
  // otherwise affect the next.
  for (const auto& change : changes) {
    for (const auto& operation : operations) {
      LinkedList list;
      appendAll(list, {&a, &b, &c});
      const std::unique_ptr<ListIterator> it(list.listIterator());
      // set() also depends on this: with nothing returned it would throw IllegalStateException
      // before it compares the counts.
      it->next();  // returned a: the entry removeFirst and clear free
      change.change(list);
      EXPECT_NO_THROW(it->hasNext());  // answers without checking
      EXPECT_TRUE(throwsExactly<RuntimeException>(
          [&] { operation.call(*it); }, "LinkedList::ListIterator: concurrent modification"))
          << change.name << " then " << operation.name;
    }
  }
}

TEST_F(LinkedListTest, SetIsNotAStructuralChange) {
  LinkedList list;
  appendAll(list, {&a, &b});
  const std::unique_ptr<ListIterator> it(list.listIterator());
  EXPECT_EQ(it->next(), &a);
  // Only the pointer inside the entry is replaced and nothing is counted, so the open iterator
  // goes on and sees the new element.
  list.set(1, &x);
  EXPECT_EQ(it->next(), &x);
}

// iterator() keeps an index, not an entry. Removing b moves c down to index 1, and the walk must
// still go on with c instead of skipping it.
TEST_F(LinkedListTest, PositionalIteratorWalksAndRemoves) {
  LinkedList list;
  appendAll(list, {&a, &b, &c});
  const std::unique_ptr<Iterator> it(list.iterator());
  EXPECT_EQ(it->next(), &a);
  EXPECT_EQ(it->next(), &b);
  it->remove();
  EXPECT_EQ(it->next(), &c);
  EXPECT_FALSE(it->hasNext());
  EXPECT_EQ(contentsOf(list), (Pointers{&a, &c}));
  // Shifts every element up by one, so an index kept from before would now name the wrong element;
  // the iterator has to refuse.
  list.addFirst(&x);
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->remove(); },
                                              "AbstractList::Iterator: concurrent modification"));
}

TEST_F(LinkedListTest, EqualityHashCodeAndText) {
  Integer five(5), otherFive(5);
  LinkedList fives;
  fives.add(&five);
  LinkedList otherFives;
  otherFives.add(&otherFive);
  LinkedList withNull;
  withNull.add(nullptr);
  // Each element turns the hash h into 31 * h + its own hash: 31 * 1 + 5 = 36 here, and 31 * 1 + 0
  // = 31 for the null element.
  EXPECT_EQ(fives.hashCode(), 36);
  EXPECT_EQ(withNull.hashCode(), 31);
  EXPECT_TRUE(fives.equals(&otherFives));
  EXPECT_FALSE(fives.equals(&withNull));
  // An Integer is no list, even though it is the very element the list holds.
  EXPECT_FALSE(fives.equals(&five));
  LinkedList longer;
  // Begins with the same element as `fives`, so only the length tells the two apart.
  appendAll(longer, {&five, &five});
  EXPECT_FALSE(fives.equals(&longer));
  withNull.add(&a);
  EXPECT_EQ(bytesOf(withNull.toString()), "[null, a]");
  EXPECT_EQ(bytesOf(withNull.getClassName()), "LinkedList");
}

TEST_F(LinkedListTest, CloneDiffersBetweenTheBuilds) {
  LinkedList list;
  appendAll(list, {&a, nullptr, &b});
#if CLASSLIB_APP
  // The copy has entries of its own but shares the element pointers, so removing from it below
  // must not affect the original.
  const std::unique_ptr<LinkedList> copy(list.clone());
  EXPECT_EQ(contentsOf(*copy), contentsOf(list));
  EXPECT_TRUE(copy->equals(&list));
  copy->removeFirst();
  EXPECT_EQ(contentsOf(list), (Pointers{&a, nullptr, &b}));
  // Called through Object, clone() must still reach the list's override and give a full list.
  const std::unique_ptr<Object> asObject(static_cast<const Object&>(list).clone());
  EXPECT_TRUE(list.equals(asObject.get()));
#else
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { delete list.clone(); },
                                              "Object::clone: usupported operation"));
#endif
}

// A subclass (as a queue is) that refuses the operations it overrides: the
// list's own operations must not call back into them.
class LinkedListWithRefusedViews : public LinkedList {
 public:
  using LinkedList::listIterator;
  // Any call that reaches one of these throws, so a test that runs through has shown that none was
  // made.
  int size() const override { throw refused(); }
  bool isEmpty() const override { throw refused(); }
  Iterator* iterator() const override { throw refused(); }
  // Overriding this form hides the one without an argument, which the using declaration brings
  // back.
  ListIterator* listIterator(int) const override { throw refused(); }

 private:
  // Returns a pointer because the library throws its exceptions as pointers to new objects.
  static RuntimeException* refused() { return new RuntimeException("refused"); }
};

// After the insertions the list is [c, x, y, a, b, x, y], so index 4 is b. set(), both remove()
// calls and the two end removals then bring it down to [y, a, x].
TEST_F(LinkedListTest, OwnOperationsDoNotCallTheOverridableOnes) {
  LinkedListWithRefusedViews list;
  const SourceCollection xy({&x, &y});
  list.add(&a);
  list.add(1, &b);
  list.addFirst(&c);
  EXPECT_TRUE(list.addAll(&xy));
  EXPECT_TRUE(list.addAll(1, &xy));
  EXPECT_EQ(list.get(4), &b);
  EXPECT_EQ(list.set(4, &a), &b);
  EXPECT_EQ(list.remove(0), &c);
  EXPECT_TRUE(list.remove(&a));
  EXPECT_TRUE(list.contains(&y));
  EXPECT_EQ(list.lastIndexOf(&x), 3);
  EXPECT_EQ(list.removeFirst(), &x);
  EXPECT_EQ(list.removeLast(), &y);
  EXPECT_EQ(list.getFirst(), &y);
  const std::unique_ptr<Object*[]> array = list.toArray();
  // The length is written out because contentsOf() would call the refused size().
  EXPECT_EQ(Pointers(array.get(), array.get() + 3), (Pointers{&y, &a, &x}));
  list.clear();
  // The qualified name bypasses the override and reads the list's own count.
  EXPECT_EQ(list.LinkedList::size(), 0);
}

}  // namespace
}  // namespace classlib
