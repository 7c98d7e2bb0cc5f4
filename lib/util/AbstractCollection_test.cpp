// AbstractCollection: the algorithms over a subclass that supplies only
// size() and iterator(): text form, matching (null elements, the argument's
// equals), bulk operations, unsupported operations, identity equality, and
// the release of the walk's iterator on every path.
#include "lib/util/AbstractCollection.h"

#include <gtest/gtest.h>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorCollection.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;
using PlainCollection = testsupport::VectorCollection<AbstractCollection>;
using GrowingPlainCollection = testsupport::GrowingCollection<AbstractCollection>;

// Equal to everything: shows whose equals() a match calls.
class EqualToAll : public Object {
 public:
  // Ignores its argument, so a match that asked the stored element instead of the searched one
  // would succeed for any value.
  bool equals(const Object*) const override { return true; }
};

// Fails in equals() and toString(), as a faulty element may.
class FailingElement : public Object {
 public:
  bool equals(const Object*) const override { throw new RuntimeException("Failing::equals"); }
  String toString() const override { throw new RuntimeException("Failing::toString"); }
};

TEST(AbstractCollection, TextForm) {
  String a("a");
  String b("b");
  // Covers the three shapes of the separator logic: no element, a null in first place, and a
  // repeated element.
  EXPECT_EQ(bytesOf(PlainCollection({}).toString()), "[]");
  EXPECT_EQ(bytesOf(PlainCollection({nullptr, &a}).toString()), "[null, a]");
  EXPECT_EQ(bytesOf(PlainCollection({&a, &b, &a}).toString()), "[a, b, a]");
  Integer seven(7);
  const PlainCollection nested({&seven});
  // The outer text is built from each element's own toString(), so a collection inside a
  // collection prints its brackets too. The cast is needed because the fixture stores non-const
  // pointers while nested is const.
  EXPECT_EQ(bytesOf(PlainCollection({const_cast<PlainCollection*>(&nested), nullptr}).toString()),
            "[[7], null]");
}

TEST(AbstractCollection, MatchingCallsTheArgumentsEquals) {
  Integer five(5);
  Integer otherFive(5);
  EqualToAll anything;
  // The element that equals everything stands first, so a walk that called its equals() would stop
  // there and give a wrong answer in each check below.
  PlainCollection elements({&anything, &five});
  EXPECT_TRUE(elements.contains(&otherFive));
  EXPECT_FALSE(elements.contains(nullptr));
  Integer six(6);
  EXPECT_FALSE(elements.contains(&six));  // anything.equals(six) would say true
  EXPECT_TRUE(elements.remove(&otherFive));
  // Only five is gone: the walk passed over the first element, and the object removed is the
  // stored one, not the equal otherFive used to search.
  EXPECT_EQ(elements.elements, (std::vector<Object*>{&anything}));
  EXPECT_FALSE(elements.remove(&otherFive));
}

TEST(AbstractCollection, NullElementsAreFoundAndRemovedFirstOnly) {
  String a("a");
  PlainCollection elements({&a, nullptr, &a, nullptr});
  EXPECT_TRUE(elements.contains(nullptr));
  EXPECT_TRUE(elements.remove(nullptr));
  // The null at index 1 goes and the one at index 3 stays, now at index 2.
  EXPECT_EQ(elements.elements, (std::vector<Object*>{&a, &a, nullptr}));
  PlainCollection withoutNull({&a});
  EXPECT_FALSE(withoutNull.contains(nullptr));
  EXPECT_FALSE(withoutNull.remove(nullptr));
}

TEST(AbstractCollection, ContainsAllAddAllRemoveAllRetainAll) {
  Integer one(1), two(2), three(3);
  const PlainCollection empty({});
  const PlainCollection oneTwo({&one, &two});
  PlainCollection all({&one, &two, &three});
  // An empty argument gives the walk nothing to refute, so the answer is true.
  EXPECT_TRUE(all.containsAll(&empty));
  EXPECT_TRUE(all.containsAll(&oneTwo));
  EXPECT_FALSE(oneTwo.containsAll(&all));

  GrowingPlainCollection growing({&one});
  // No add() call means no change to report, which the call count confirms.
  EXPECT_FALSE(growing.addAll(&empty));
  EXPECT_EQ(growing.addCalls, 0);
  EXPECT_TRUE(growing.addAll(&oneTwo));
  EXPECT_EQ(growing.addCalls, 2);
  // The fixture's add() accepts duplicates, so one appears twice, and the new elements follow in
  // the argument's order.
  EXPECT_EQ(growing.elements, (std::vector<Object*>{&one, &one, &two}));

  PlainCollection removing({&one, &two, &three, &two});
  EXPECT_TRUE(removing.removeAll(&oneTwo));
  // Both occurrences of two are removed, unlike with remove(), which stops at the first. The
  // second call then finds nothing to remove and returns false.
  EXPECT_EQ(removing.elements, (std::vector<Object*>{&three}));
  EXPECT_FALSE(removing.removeAll(&oneTwo));

  PlainCollection retaining({&one, &two, &three, &two});
  EXPECT_TRUE(retaining.retainAll(&oneTwo));
  // The survivors keep their order and their duplicates.
  EXPECT_EQ(retaining.elements, (std::vector<Object*>{&one, &two, &two}));
  EXPECT_FALSE(retaining.retainAll(&oneTwo));
  // An empty argument contains nothing, so every remaining element is removed and the result is
  // true.
  EXPECT_TRUE(retaining.retainAll(&empty));
  EXPECT_TRUE(retaining.isEmpty());
}

TEST(AbstractCollection, ClearRemovesEveryElementThroughTheIterator) {
  String a("a");
  PlainCollection elements({&a, nullptr, &a});
  EXPECT_FALSE(elements.isEmpty());
  elements.clear();
  EXPECT_TRUE(elements.isEmpty());
  // The walk in clear() ended normally; the count is back at 0 only if its iterator was deleted.
  EXPECT_EQ(elements.openIterators, 0);
}

TEST(AbstractCollection, UnsupportedOperationsThrowAndChangeNothing) {
  // Can be created directly since the class has no pure virtual function left; size(), iterator()
  // and add() throw instead.
  AbstractCollection bare;
  String a("a");
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.size(); },
                                              "AbstractCollection::size: unsupported operation"));
  // The message names size, not isEmpty, because isEmpty() merely passes on what size() throws.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.isEmpty(); },
                                              "AbstractCollection::size: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>(
      [&] { bare.iterator(); }, "AbstractCollection::iterator: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.add(&a); },
                                              "AbstractCollection::add: unsupported operation"));
  // Supplying size() and iterator() does not make a collection growable: add() is still the
  // base's, and the vector must stay as it was.
  PlainCollection elements({&a});
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { elements.add(&a); },
                                              "AbstractCollection::add: unsupported operation"));
  EXPECT_EQ(elements.elements, (std::vector<Object*>{&a}));
}

TEST(AbstractCollection, EqualityAndHashCodeAreIdentityThroughEitherBase) {
  String a("a");
  const PlainCollection one({&a});
  // Holds the same element as one, so a comparison by content would call the two equal.
  const PlainCollection same({&a});
  const Collection& asCollection = one;
  const Object& asObject = one;
  EXPECT_TRUE(asCollection.equals(&one));
  EXPECT_FALSE(asCollection.equals(&same));
  EXPECT_FALSE(asObject.equals(&same));
  EXPECT_FALSE(asObject.equals(nullptr));
  EXPECT_EQ(asCollection.hashCode(), asObject.hashCode());
  // The qualified call bypasses overriding and runs the root's version, so this fails if a class
  // in between computes a different hash.
  EXPECT_EQ(asObject.hashCode(), static_cast<const Object&>(one).Object::hashCode());
}

TEST(AbstractCollection, FailuresInsideAWalkPassThroughAndReleaseTheIterator) {
  FailingElement failing;
  String a("a");
  PlainCollection elements({&a, &failing});
  // Element a has already been written when the second element throws, so the failure happens in
  // the middle of the walk.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { elements.toString(); }, "Failing::toString"));
  const PlainCollection arguments({&failing});
  // Two iterators are open when equals() throws: the one over arguments in containsAll() and the
  // one over elements in the nested contains(). Both counters are checked below.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { elements.containsAll(&arguments); },
                                              "Failing::equals"));
  // The walk starts at a, so the searched element's equals() already throws there and nothing is
  // removed.
  EXPECT_TRUE(
      throwsExactly<RuntimeException>([&] { elements.remove(&failing); }, "Failing::equals"));
  EXPECT_EQ(elements.openIterators, 0);
  EXPECT_EQ(arguments.openIterators, 0);
  // Early returns release it too.
  String b("b");
  // b comes first and is not in elements, so containsAll() returns with a still unvisited in this
  // list.
  const PlainCollection missing({&b, &a});
  EXPECT_TRUE(elements.contains(&a));
  EXPECT_FALSE(elements.containsAll(&missing));
  EXPECT_TRUE(elements.remove(&a));
  EXPECT_EQ(elements.openIterators, 0);
  EXPECT_EQ(missing.openIterators, 0);
}

}  // namespace
}  // namespace classlib
