// AbstractMap on a map that supplies only its entry set: lookups and
// removal with null keys and values, equality, hash codes, text, putAll,
// the key and value views with removal through them, the unsupported
// operations, and that no walk leaves its iterator behind.
#include "lib/util/AbstractMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorMap.h"
#include "lib/util/LinkedList.h"

namespace classlib {
namespace abstract_map_test {
namespace {

using testsupport::bytesOf;
using testsupport::GrowingVectorMap;
using testsupport::throwsExactly;
using testsupport::VectorMap;
using Pointers = std::vector<Object*>;

// A map that supplies nothing.
class BareMap : public AbstractMap {};

// A map whose entry set is absent.
class NoEntrySetMap : public AbstractMap {
 public:
  Set* entrySet() const override { return nullptr; }
};

// Collects the elements in iteration order, nulls included, so that a test can compare them by
// address.
Pointers walk(const Collection* c) {
  Pointers elements;
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) elements.push_back(it->next());
  return elements;
}

class AbstractMapTest : public ::testing::Test {
 protected:
  // Runs after each test: an iterator of `map` that was handed out and not deleted fails the test
  // that left it. Other maps are checked in the tests that use them.
  void TearDown() override { EXPECT_EQ(map.openIterators(), 0); }

  // equalToA and equalToOne equal a and one in value but not in address, so a lookup by them
  // succeeds only through equals().
  String a{"a"}, b{"b"}, c{"c"}, equalToA{"a"}, absent{"x"};
  Integer one{1}, two{2}, equalToOne{1};
  // Holds a null key and a null value in separate mappings, so each null case can be tested alone.
  // Declared last because it takes the addresses of the members above.
  VectorMap map{{&a, &one}, {nullptr, &two}, {&b, nullptr}};
};

TEST_F(AbstractMapTest, LookupsMatchByTheArgumentsEquals) {
  EXPECT_EQ(map.size(), 3);
  EXPECT_FALSE(map.isEmpty());
  EXPECT_TRUE(map.containsKey(&equalToA));
  EXPECT_TRUE(map.containsKey(nullptr));
  EXPECT_FALSE(map.containsKey(&absent));
  EXPECT_TRUE(map.containsValue(&equalToOne));
  EXPECT_TRUE(map.containsValue(nullptr));
  // A String looked up among Integers: values of another type must compare unequal.
  EXPECT_FALSE(map.containsValue(&absent));
  EXPECT_EQ(map.get(&equalToA), &one);
  EXPECT_EQ(map.get(nullptr), &two);
  // A key mapped to null and an absent key both give null.
  EXPECT_EQ(map.get(&b), nullptr);
  EXPECT_TRUE(map.containsKey(&b));
  EXPECT_EQ(map.get(&absent), nullptr);
}

TEST_F(AbstractMapTest, RemoveTakesTheEntryAndGivesItsValue) {
  EXPECT_EQ(map.remove(&absent), nullptr);
  EXPECT_EQ(map.size(), 3);
  // Removes the mapping under the null key, not the one whose value is null; after the next
  // removal b=null is the one left.
  EXPECT_EQ(map.remove(nullptr), &two);
  EXPECT_EQ(map.remove(&equalToA), &one);
  EXPECT_EQ(map.size(), 1);
  EXPECT_FALSE(map.containsKey(&a));
  map.clear();
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(AbstractMapTest, Equality) {
  String otherA{"a"}, otherB{"b"};
  Integer otherOne{1}, otherTwo{2};
  // The same mappings from separate objects in another order, so neither address nor position can
  // decide the result.
  const VectorMap sameOtherOrder{{&otherB, nullptr}, {&otherA, &otherOne}, {nullptr, &otherTwo}};
  EXPECT_TRUE(map.equals(&map));
  EXPECT_TRUE(map.equals(&sameOtherOrder));
  EXPECT_TRUE(sameOtherOrder.equals(&map));
  const VectorMap unequal[] = {
      {{&a, &two}, {nullptr, &two}, {&b, nullptr}},  // a value differs
      {{&a, &one}, {nullptr, &two}, {&b, &one}},     // a value where this map has null
      {{&a, &one}, {nullptr, &two}, {&c, nullptr}},  // lacks the key this map maps to null
      {{&a, &one}, {nullptr, &two}},                 // smaller
  };
  for (const VectorMap& other : unequal) EXPECT_FALSE(map.equals(&other)) << other.toString();
  EXPECT_FALSE(map.equals(nullptr));
  // A String is not a Map, so it is unequal before any size is compared.
  EXPECT_FALSE(map.equals(&a));
  const VectorMap empty;
  const LinkedList list;
  EXPECT_FALSE(empty.equals(&list)) << "an empty list is not a map";
  const VectorMap alsoEmpty;
  EXPECT_TRUE(empty.equals(&alsoEmpty));
}

TEST_F(AbstractMapTest, HashCodeSumsTheEntriesWrapping) {
  EXPECT_EQ(VectorMap().hashCode(), 0);
  Integer max{INT_MAX}, zero{0};
  // Each entry hashes to INT_MAX; twice that wraps to -2.
  const VectorMap wrapping{{&max, &zero}, {&zero, &max}};
  EXPECT_EQ(wrapping.hashCode(), -2);
  // An entry hashes to the key's hash XOR the value's, with null as 0: a ^ 1 for the first, 0 ^ 2
  // = 2 for the second and b ^ 0 = b for the third.
  EXPECT_EQ(map.hashCode(), (a.hashCode() ^ 1) + 2 + b.hashCode());
}

TEST_F(AbstractMapTest, TextJoinsTheEntriesTexts) {
  EXPECT_EQ(bytesOf(VectorMap().toString()), "{}");
  EXPECT_EQ(bytesOf(map.toString()), "{a=1, null=2, b=null}");
}

TEST_F(AbstractMapTest, PutAllPutsEveryMapping) {
  Integer three{3};
  // Already maps a to 3, so one of the three puts replaces a value and two add a mapping: the
  // result has three entries, not four.
  GrowingVectorMap target{{&a, &three}};
  target.putAll(&map);
  EXPECT_EQ(target.putCalls, 3);
  EXPECT_EQ(bytesOf(target.toString()), "{a=1, null=2, b=null}");
  EXPECT_EQ(target.openIterators(), 0);
  // Its null entry set is noticed before anything is put.
  const NoEntrySetMap noEntries;
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { target.putAll(&noEntries); },
                                              "AbstractMap::putAll: unsupported operation"));
}

TEST_F(AbstractMapTest, ViewsAreMadeOnceAndReadTheMap) {
  // Plain pointers, because the map owns its views and they must not be deleted here.
  Set* keys = map.keySet();
  Collection* values = map.values();
  EXPECT_EQ(map.keySet(), keys);
  EXPECT_EQ(map.values(), values);
  EXPECT_EQ(walk(keys), (Pointers{&a, nullptr, &b}));
  EXPECT_EQ(walk(values), (Pointers{&one, &two, nullptr}));
  EXPECT_EQ(keys->size(), 3);
  EXPECT_TRUE(keys->contains(&equalToA));
  EXPECT_TRUE(values->contains(&equalToOne));
  EXPECT_FALSE(values->contains(&absent));
  // Collection gives no access to toString() here, so the cast goes across to the Object side of
  // the same view.
  EXPECT_EQ(bytesOf(dynamic_cast<const Object&>(*values).toString()), "[1, 2, null]");
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with this prefix. What follows the "@" is not compared.
  EXPECT_EQ(
      bytesOf(dynamic_cast<const Object&>(*keys).toString()).rfind("N11AbstractMap6KeySetE@", 0),
      0U)
      << "the root text";
  // Added after the view was made; the view counts it because it asks the map each time.
  map.append(&c, &one);
  EXPECT_EQ(keys->size(), 4) << "live";
  // The temporary map lives to the end of the full expression, and its view with it, so the call
  // is still valid.
  EXPECT_TRUE(VectorMap().keySet()->isEmpty());
}

TEST_F(AbstractMapTest, RemovingThroughAViewRemovesTheMapping) {
  {
    // Kept in a block of its own so that the iterator is gone before the map is changed by other
    // means.
    const std::unique_ptr<Iterator> it(map.keySet()->iterator());
    it->next();
    it->remove();
  }
  EXPECT_EQ(map.size(), 2);
  EXPECT_FALSE(map.containsKey(&a));
  // Takes out null=2 by its key, leaving b=null, which the values view then removes by its null
  // value.
  EXPECT_TRUE(map.keySet()->remove(nullptr));
  EXPECT_FALSE(map.keySet()->remove(&absent));
  EXPECT_TRUE(map.values()->remove(nullptr));
  EXPECT_TRUE(map.isEmpty());
  map.append(&a, &one);
  // Clearing the view empties the map itself, keys included.
  map.values()->clear();
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(AbstractMapTest, ViewsRefuseAdding) {
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { map.keySet()->add(&c); },
                                              "AbstractCollection::add: unsupported operation"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { map.values()->add(&c); },
                                              "AbstractCollection::add: unsupported operation"));
  EXPECT_EQ(map.size(), 3);
}

TEST(AbstractMapUnsupported, EverythingReachingEntrySetOrPutFails) {
  BareMap bare;
  const std::string entrySet = "AbstractMap::entrySet: unsupported operation";
  // One mapping from null to null: enough for equals() to get past its type check and ask for
  // sizes, and for putAll() to reach put() once.
  VectorMap other{{nullptr, nullptr}};
  // Making a view does not touch the entry set, so the two view calls fail only when the view is
  // asked for its size or an iterator.
  const std::vector<std::function<void()>> reachingEntrySet = {
      [&] { bare.entrySet(); },
      [&] { bare.size(); },
      [&] { bare.isEmpty(); },
      [&] { bare.clear(); },
      [&] { bare.containsKey(nullptr); },
      [&] { bare.containsValue(nullptr); },
      [&] { bare.get(nullptr); },
      [&] { bare.remove(nullptr); },
      [&] { bare.equals(&other); },
      [&] { bare.hashCode(); },
      [&] { bare.toString(); },
      [&] { bare.keySet()->size(); },
      [&] { bare.values()->iterator(); },
  };
  for (const auto& call : reachingEntrySet) {
    EXPECT_TRUE(throwsExactly<RuntimeException>(call, entrySet));
  }
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.put(nullptr, nullptr); },
                                              "AbstractMap::put: unsupported operation"));
  // The walk over `other` succeeds and the put() on `bare` is what fails, hence the put message.
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { bare.putAll(&other); },
                                              "AbstractMap::put: unsupported operation"));
  const VectorMap empty;
  // With no mapping to copy, put() is never reached and nothing is thrown, although `bare` cannot
  // store anything.
  bare.putAll(&empty);
  // The iterator was deleted even though put() threw in the middle of the walk.
  EXPECT_EQ(other.openIterators(), 0);
}

}  // namespace
}  // namespace abstract_map_test
}  // namespace classlib
