// The application build's HashMap with Integer keys: enumeration order and
// growth (by the key modulo the bucket count, newest first), refusals of
// null and absent keys, equality that depends on chain order, hash codes,
// text, clones, clear, putAll, and enumerators that refuse to go on after
// the map changed.
#include "lib/app/HashMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorMap.h"

namespace classlib {
namespace app_hash_map_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;
using Ints = std::vector<int>;

// Integer objects by value, made on first use and kept for the test.
class Numbers {
 public:
  // Each call makes a new object, so two calls of n(7) give equal numbers at different addresses.
  // The pointers survive growth of the vector, which moves only the unique_ptrs.
  Integer* operator()(int value) {
    objects_.push_back(std::make_unique<Integer>(value));
    return objects_.back().get();
  }

 private:
  std::vector<std::unique_ptr<Integer>> objects_;
};

// Each element's hash code (an Integer's value), in enumeration order.
Ints drain(Enumeration* enumeration) {
  // Takes over the enumeration, which the map hands to its caller to delete.
  const std::unique_ptr<Enumeration> owned(enumeration);
  Ints hashes;
  while (owned->hasMoreElements()) hashes.push_back(owned->nextElement()->hashCode());
  return hashes;
}

// Both ends are included. This is the order in which an enumerator yields keys that each sit in
// the bucket of their own number.
Ints descending(int from, int to) {
  Ints values;
  for (int i = from; i >= to; --i) values.push_back(i);
  return values;
}

class AppHashMapTest : public ::testing::Test {
 protected:
  // Uses each number as key and value, so key and value enumerations can be compared with the same
  // list.
  void putKeys(HashMap& into, const Ints& keys) {
    for (const int key : keys) into.put(n(key), n(key));
  }

  // Declared before the map and so destroyed after it; the map holds plain pointers to these
  // objects as its values.
  Numbers n;
  HashMap map;
};

TEST_F(AppHashMapTest, GrowsToTwiceAndOneWhenANewKeyFindsTheThreshold) {
  // 101 buckets and threshold 75: keys 0..74 sit in their own buckets.
  putKeys(map, descending(74, 0));
  // The 75th key found a count of 74, below the threshold, so the table still has 101 buckets
  // here.
  EXPECT_EQ(drain(map.keyEnumerator()), descending(74, 0));
  map.put(n(3), n(-3));
  EXPECT_EQ(map.size(), 75) << "a present key never grows the table";
  // The 76th key grows it to 203 buckets: 150 is no longer in bucket 49.
  map.put(n(150), n(150));
  // In 203 buckets, key 150 has the highest occupied bucket and comes first. Without growth it
  // would appear between 50 and 49.
  Ints expected = descending(74, 0);
  expected.insert(expected.begin(), 150);
  EXPECT_EQ(drain(map.keyEnumerator()), expected);
}

TEST_F(AppHashMapTest, GrowsAsOftenAsThePutNeeds) {
  // Thresholds of 1, 3, 7 and 15 buckets at 0.1: 0, 0, 0, 1. The first put
  // grows three times, the second once more, to 31 buckets.
  HashMap small(1, 0.1f);
  small.put(n(5), n(5));
  small.put(n(10), n(10));
  // The order tells the sizes apart: in 7 buckets, 10 would sit in bucket 3, below 5, and come
  // last. From 15 buckets on, both keys sit in the bucket of their own number.
  EXPECT_EQ(drain(small.keyEnumerator()), (Ints{10, 5}));
}

TEST_F(AppHashMapTest, ClearReturnsToTheInitialBuckets) {
  putKeys(map, descending(75, 0));  // 203 buckets
  map.clear();
  EXPECT_TRUE(map.isEmpty());
  // 150 falls into bucket 49 of 101, below 60.
  putKeys(map, {150, 60});
  // With 203 buckets left in place, 150 would come before 60.
  EXPECT_EQ(drain(map.keyEnumerator()), (Ints{60, 150}));
}

TEST_F(AppHashMapTest, KeysOfOneBucketComeNewestFirst) {
  // 0, 101 and 202 share bucket 0; -1 clears to 2147483647, bucket 33.
  putKeys(map, {0, 101, 202, 5, -1});
  // The walk goes down through buckets 33, 5 and 0, and bucket 0 starts with the key added last.
  EXPECT_EQ(drain(map.keyEnumerator()), (Ints{-1, 5, 202, 101, 0}));
  EXPECT_EQ(drain(map.valueEnumerator()), (Ints{-1, 5, 202, 101, 0}));
}

TEST_F(AppHashMapTest, PutReplacesAndRefusesNulls) {
  EXPECT_EQ(map.put(n(7), n(70)), nullptr);
  Integer* replacement = n(71);
  EXPECT_EQ(map.put(n(7), replacement)->hashCode(), 70);
  EXPECT_EQ(map.size(), 1);
  // Compares addresses: the map keeps the very value object it was given, unlike the key.
  EXPECT_EQ(map.get(n(7)), replacement);
  EXPECT_TRUE(map.containsValue(n(71)));
  EXPECT_TRUE(map.contains(n(71)));
  EXPECT_FALSE(map.containsValue(n(70)));
  EXPECT_TRUE(
      throwsExactly<NullPointerException>([&] { map.put(nullptr, n(1)); }, "HashMap::put: key"));
  EXPECT_TRUE(
      throwsExactly<NullPointerException>([&] { map.put(n(1), nullptr); }, "HashMap::put: value"));
  // Both refusals happen before the map is changed.
  EXPECT_EQ(map.size(), 1);
}

TEST_F(AppHashMapTest, KeepsItsOwnCopyOfEveryKey) {
  Integer* key = n(7);
  map.put(key, n(70));
  const std::unique_ptr<Enumeration> keys(map.keyEnumerator());
  const Object* copy = keys->nextElement();
  // The enumerator hands out the map's copy, at another address than the caller's key but equal to
  // it.
  EXPECT_NE(copy, key);
  EXPECT_TRUE(copy->equals(key));
}

TEST_F(AppHashMapTest, AbsentKeysAreRefused) {
  // 203 falls into bucket 1 as well, so the lookups below walk the whole chain and must reject
  // both entries.
  putKeys(map, {1, 102});  // one bucket
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { map.get(n(203)); }, "HashMap::get: key=203"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { map.remove(n(203)); },
                                                    "HashMap::remove: key=203"));
  EXPECT_FALSE(map.containsKey(nullptr));
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { map.get(nullptr); }, "HashMap::get: key=null"));
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { map.remove(nullptr); },
                                                    "HashMap::remove: key=null"));
  EXPECT_EQ(map.size(), 2);
  // Key 1 was added first and sits at the end of the chain, so this unlinks a later entry;
  // removing 102 afterwards unlinks the head.
  EXPECT_EQ(map.remove(n(1))->hashCode(), 1);
  EXPECT_EQ(drain(map.keyEnumerator()), (Ints{102}));
  EXPECT_EQ(map.remove(n(102))->hashCode(), 102);
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(AppHashMapTest, OffersNoViews) {
  EXPECT_EQ(map.values(), nullptr);
  EXPECT_EQ(map.entrySet(), nullptr);
  EXPECT_EQ(map.keySet(), nullptr);
}

TEST_F(AppHashMapTest, EmptyEnumeratorHasNothing) {
  const std::unique_ptr<Enumeration> values(map.valueEnumerator());
  EXPECT_FALSE(values->hasMoreElements());
  // Asking again past the end throws and does not return null.
  EXPECT_TRUE(throwsExactly<NoSuchElementException>([&] { values->nextElement(); },
                                                    "HashMap::Enumerator::nextElement"));
}

TEST_F(AppHashMapTest, EnumeratorsRefuseToGoOnAfterAChange) {
  putKeys(map, {1, 2});
  const struct {
    const char* change;
    std::function<void()> make;
    // Whether the change must stop enumerators that are already open.
    bool counts;
  } cases[] = {
      {"new key", [&] { map.put(n(3), n(3)); }, true},
      {"replaced value", [&] { map.put(n(3), n(30)); }, false},
      {"removal", [&] { map.remove(n(3)); }, true},
      {"clear", [&] { map.clear(); }, true},
  };
  // The cases build on each other: key 3 from the first is replaced in the second and removed in
  // the third, so their order matters.
  for (const auto& c : cases) {
    // Done before the enumerators are made, so additions here do not count as changes to them.
    putKeys(map, {1, 2});
    const std::unique_ptr<Enumeration> keys(map.keyEnumerator());
    const std::unique_ptr<Enumeration> values(map.valueEnumerator());
    // Puts one enumerator in the middle of its walk while the other stays at its start; both must
    // notice the change.
    keys->nextElement();
    c.make();
    if (c.counts) {
      EXPECT_TRUE(throwsExactly<RuntimeException>(
          [&] { keys->nextElement(); },
          "HashMap::Enumerator::nextElement: concurrent modification"))
          << c.change;
      EXPECT_TRUE(throwsExactly<RuntimeException>(
          [&] { values->hasMoreElements(); },
          "HashMap::Enumerator::hasMoreElements: concurrent modification"))
          << c.change;
    } else {
      // At least one key is left to return, so a throw here could only come from the change check.
      EXPECT_NO_THROW(keys->nextElement()) << c.change;
    }
  }
}

TEST_F(AppHashMapTest, AGrowthFailsOpenEnumerators) {
  // A key whose clone fails after the table grew adds nothing, yet the
  // bucket array was replaced.
  class UncloneableKey : public Integer {
   public:
    using Integer::Integer;
    // put() clones the key after growing the table, so this failure strikes between the growth and
    // the linking of the entry.
    Integer* clone() const override { throw new RuntimeException("UncloneableKey::clone"); }
  };
  // One bucket at load factor 1.0 gives a threshold of 1: the first key fits, the second grows the
  // table to 3 buckets.
  HashMap small(1, 1.0f);
  small.put(n(1), n(1));
  const std::unique_ptr<Enumeration> keys(small.keyEnumerator());
  UncloneableKey key(2);
  EXPECT_TRUE(
      throwsExactly<RuntimeException>([&] { small.put(&key, n(2)); }, "UncloneableKey::clone"));
  // The count is unchanged, so it is the growth alone that stops the enumerator below.
  EXPECT_EQ(small.size(), 1);
  EXPECT_TRUE(throwsExactly<RuntimeException>(
      [&] { keys->nextElement(); }, "HashMap::Enumerator::nextElement: concurrent modification"));
}

TEST_F(AppHashMapTest, InitRefusesCapacitiesAndLoadFactors) {
  // The checks themselves: HashMapSizing_test.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { HashMap(-5, 0.75f); },
                                                      "HashMap::init: initialCapacity=-5"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { HashMap(16, 1.5f); },
                                                      "HashMap::init: loadFactor"));
  // A load factor of exactly 1 is the highest one accepted.
  HashMap full(16, 1.0f);
  EXPECT_TRUE(full.isEmpty());
}

TEST_F(AppHashMapTest, TextAndHashCodeFollowTheValuesInBucketOrder) {
  EXPECT_EQ(bytesOf(map.toString()), "HashMap{\n}\n");
  EXPECT_EQ(map.hashCode(), 0);
  // Key 2 goes in first to show that bucket order decides, not the order of insertion. Text and
  // hash code walk the buckets upward, while enumerators walk downward.
  map.put(n(2), n(20));
  map.put(n(1), n(10));
  EXPECT_EQ(bytesOf(map.toString()), "HashMap{\n10\n20\n}\n");
  EXPECT_EQ(map.hashCode(), 37 * 10 + 20);
}

TEST_F(AppHashMapTest, EqualityDependsOnMappingsAndChainOrder) {
  putKeys(map, {0, 1});
  HashMap same;
  putKeys(same, {0, 1});
  EXPECT_TRUE(map.equals(&map));
  EXPECT_TRUE(map.equals(&same));
  // 0 and 101 share bucket 0; the chain order changes the hash code.
  HashMap forward, backward;
  // The chains read 101, 0 and 0, 101, which give hash codes 37 * 101 + 0 = 3737 and 37 * 0 + 101
  // = 101.
  putKeys(forward, {0, 101});
  putKeys(backward, {101, 0});
  EXPECT_FALSE(forward.equals(&backward));
  HashMap otherKey, otherValue;
  // The values in bucket order are 0 and 1, as in the map, so both hash codes are 1 and only the
  // key lookup can tell the maps apart.
  otherKey.put(n(2), n(1));
  otherKey.put(n(1), n(0));
  otherValue.put(n(0), n(0));
  // Here the hash code is 37 * 0 + 2 = 2 against 1, so the comparison ends before any mapping is
  // looked up.
  otherValue.put(n(1), n(2));
  EXPECT_FALSE(map.equals(&otherKey)) << "same count and hash code, a key missing";
  EXPECT_FALSE(map.equals(&otherValue));
  HashMap smaller;
  smaller.put(n(0), n(0));
  EXPECT_FALSE(map.equals(&smaller));
  EXPECT_FALSE(map.equals(nullptr));
  EXPECT_FALSE(map.equals(n(0)));
  const testsupport::VectorMap vectorMap{{n(0), n(0)}, {n(1), n(1)}};
  EXPECT_FALSE(map.equals(&vectorMap)) << "not a HashMap";
}

TEST_F(AppHashMapTest, CloneCopiesChainsAndKeys) {
  putKeys(map, {0, 101, 5});
  map.put(n(75), n(75));
  const std::unique_ptr<HashMap> clone(map.clone());
  EXPECT_TRUE(clone->equals(&map));
  // Equal drains show that the shared chain of 0 and 101 kept its order.
  EXPECT_EQ(drain(clone->keyEnumerator()), drain(map.keyEnumerator()));
  // Adding and removing in the clone must leave the source with its four keys, key 0 among them.
  clone->put(n(6), n(6));
  clone->remove(n(0));
  EXPECT_EQ(map.size(), 4);
  EXPECT_TRUE(map.containsKey(n(0)));
  const std::unique_ptr<Enumeration> sourceKeys(map.keyEnumerator());
  const std::unique_ptr<Enumeration> cloneKeys(clone->keyEnumerator());
  // Both walks start at key 75, in the highest occupied bucket, so the numbers are equal and only
  // the addresses differ.
  EXPECT_NE(sourceKeys->nextElement(), cloneKeys->nextElement());
}

TEST_F(AppHashMapTest, PutAllTakesMapsWithAnEntrySet) {
  map.put(n(1), n(1));
  const testsupport::VectorMap source{{n(1), n(10)}, {n(2), n(20)}};
  map.putAll(&source);
  // Key 1 was replaced and key 2 added; bucket 2 is walked first, hence 20 before 10.
  EXPECT_EQ(drain(map.valueEnumerator()), (Ints{20, 10}));
  HashMap other;
  other.put(n(3), n(3));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { map.putAll(&other); },
                                              "HashMap::putAll: unsupported operation"));
  // The missing entry set is noticed before the first put(), so nothing was added.
  EXPECT_EQ(map.size(), 2);
}

}  // namespace
}  // namespace app_hash_map_test
}  // namespace classlib
