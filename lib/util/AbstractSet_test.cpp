// AbstractSet: set equality and hash codes through either base, removeAll
// from both sides, the collection algorithms running on the subclass's own
// operations, and the root object's text form.
#include "lib/util/AbstractSet.h"

#include <gtest/gtest.h>

#include <climits>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorCollection.h"
#include "lib/util/LinkedList.h"

namespace classlib {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;
using VectorSet = testsupport::VectorCollection<AbstractSet>;
using NotASet = testsupport::VectorCollection<AbstractCollection>;

// A set that claims to contain everything.
class ContainsAllSet : public VectorSet {
 public:
  using VectorSet::VectorSet;
  // Ignores what is stored, so a true result from an algorithm shows that it asked this override.
  bool contains(const Object*) const override { return true; }
};

// equals() needs a Set of equal size before it looks at elements, so the cases fail at different
// points: the size, the membership, and the type.
TEST(AbstractSet, EqualityComparesMembersOfSetsOnly) {
  Integer one(1), two(2);
  const VectorSet set({&one, &two});
  const VectorSet sameMembers({&two, &one});
  const VectorSet smaller({&one});
  // Same size as `set`, so the comparison gets as far as containsAll() and fails on nullptr.
  const VectorSet otherMembers({&one, nullptr});
  // Holds the same elements but is not a Set, so the dynamic_cast in equals() gives null.
  const NotASet sameElementsNotASet({&one, &two});
  const Object& asObject = set;
  EXPECT_TRUE(asObject.equals(&set));
  EXPECT_TRUE(asObject.equals(&sameMembers));
  EXPECT_FALSE(asObject.equals(&smaller));
  EXPECT_FALSE(asObject.equals(&otherMembers));
  EXPECT_FALSE(asObject.equals(&sameElementsNotASet));
  LinkedList list;
  list.add(&one);
  list.add(&two);
  EXPECT_FALSE(asObject.equals(&list));
  EXPECT_FALSE(asObject.equals(nullptr));
  // The same answer must come when the call is made through Collection instead of Object.
  EXPECT_TRUE(static_cast<const Collection&>(set).equals(&sameMembers));
}

// A null member adds 0, so {5, null, 7} gives 5 + 0 + 7 = 12. INT_MAX + 1 is summed unsigned as
// 0x7fffffff + 1 = 0x80000000, which reads as INT_MIN once converted back to int.
TEST(AbstractSet, HashCodeIsTheWrappingSumOfTheMembers) {
  Integer five(5), seven(7), largest(INT_MAX), one(1);
  EXPECT_EQ(VectorSet({}).hashCode(), 0);
  EXPECT_EQ(VectorSet({nullptr}).hashCode(), 0);
  EXPECT_EQ(VectorSet({&five, nullptr, &seven}).hashCode(), 12);
  const VectorSet wrapping({&largest, &one});
  EXPECT_EQ(static_cast<const Object&>(wrapping).hashCode(), INT_MIN);
  EXPECT_EQ(static_cast<const Collection&>(wrapping).hashCode(), INT_MIN);
}

// removeAll() compares the sizes to choose which side to walk; both branches must remove the same
// elements and report a change only when something was removed.
TEST(AbstractSet, RemoveAllFromEitherSide) {
  Integer one(1), two(2), three(3), four(4);
  const VectorSet oneOnly({&one});
  const VectorSet oneTwoFour({&one, &two, &four});
  const VectorSet fourOnly({&four});

  // 3 elements against 1: the set is the larger side, so remove() is called once for each element
  // of the argument.
  VectorSet larger({&one, &two, &three});  // walks the argument
  EXPECT_TRUE(larger.removeAll(&oneOnly));
  EXPECT_EQ(larger.elements, (std::vector<Object*>{&two, &three}));
  EXPECT_FALSE(larger.removeAll(&fourOnly));

  // 2 elements against 3: the set is not the larger side, so AbstractCollection::removeAll() does
  // the work.
  VectorSet smaller({&one, &three});  // walks itself
  EXPECT_TRUE(smaller.removeAll(&oneTwoFour));
  EXPECT_EQ(smaller.elements, (std::vector<Object*>{&three}));
  EXPECT_FALSE(smaller.removeAll(&oneTwoFour));
  // removeAll() holds its iterator in a unique_ptr, so none may be left open once it has returned.
  EXPECT_EQ(larger.openIterators + smaller.openIterators + oneTwoFour.openIterators, 0);
}

TEST(AbstractSet, AlgorithmsRunOnTheSubclassesOwnOperations) {
  Integer one(1), two(2);
  const ContainsAllSet claimsAll({&one});
  const VectorSet others({&two, nullptr});
  // Neither `two` nor nullptr is stored in claimsAll; only its own contains() can make this true.
  EXPECT_TRUE(claimsAll.containsAll(&others));
  EXPECT_FALSE(claimsAll.isEmpty());
  EXPECT_TRUE(VectorSet({}).isEmpty());
  VectorSet set({&one, &two});
  EXPECT_TRUE(set.remove(&two));
  // Only `one` is left after the removal above, and `others` does not contain it, so retaining
  // empties the set and reports a change.
  EXPECT_TRUE(set.retainAll(&others));
  EXPECT_TRUE(set.isEmpty());
  // The set supplies no add() of its own, so the message names AbstractCollection, not
  // AbstractSet.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { set.add(&one); },
                                              "AbstractCollection::add: unsupported operation"));
  EXPECT_TRUE(set.isEmpty());
}

// hashCode() never asks for the size; its first step is iterator(), so that is the operation its
// failure names.
TEST(AbstractSet, UnsupportedSizeAndIteratorNameTheSet) {
  AbstractSet bare;
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.size(); },
                                              "AbstractSet::size: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.iterator(); },
                                              "AbstractSet::iterator: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.hashCode(); },
                                              "AbstractSet::iterator: unsupported operation"));
}

// The expected text is built from the class name, '@' and the object's address, so a bracketed
// element list would fail here.
TEST(AbstractSet, TextFormIsTheRootObjects) {
  Integer one(1);
  const VectorSet set({&one});
  EXPECT_EQ(bytesOf(set.toString()), bytesOf(set.getClassName() + '@' + &set));
}

}  // namespace
}  // namespace classlib
