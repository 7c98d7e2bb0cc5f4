// The menu build's HashMap: iteration order and growth thresholds against
// orders worked out by hand from the spread hash, the bucket mask and the
// relinking rules; mappings with null keys and values; the map's own key
// copies; the fail-fast iterators (also after a growth that adds no key);
// the three views; copies; equality, hash codes and text.
#include "lib/menu/HashMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang/Integer.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "lib/testsupport/VectorMap.h"

namespace classlib {
namespace menu_hash_map_test {
namespace {

using testsupport::bytesOf;
using testsupport::throwsExactly;
using testsupport::VectorMap;
using Ints = std::vector<int>;

// throwsExactly compares the whole message, so this text has to match the iterator's to the
// letter.
const char kConcurrentNext[] = "HashIterator::nextEntry: concurrent modification";

// Integer keys 0 .. n - 1 and a value for each.
class Numbers {
 public:
  explicit Numbers(int n) {
    for (int i = 0; i < n; ++i) objects_.push_back(std::make_unique<Integer>(i));
  }
  Integer* operator[](int i) const { return objects_[static_cast<size_t>(i)].get(); }
  void putInto(HashMap& map, int from, int to) const {
    for (int i = from; i < to; ++i) map.put((*this)[i], (*this)[i]);
  }

 private:
  // The maps in these tests get bare pointers as values, so the objects are owned here, one per
  // number at the index equal to it. They keep their addresses while the vector grows.
  std::vector<std::unique_ptr<Integer>> objects_;
};

// The hash codes of the elements in iteration order (an Integer's is its
// value).
Ints hashesInOrder(const Collection* c) {
  Ints hashes;
  // The caller owns what iterator() returns, hence the owning pointer.
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) hashes.push_back(it->next()->hashCode());
  return hashes;
}

// Like hashesInOrder, this calls into the elements without a null test, so a view of values with a
// null among them must not be passed. A key view may be, even when the map has a null key, because
// that key comes out as an object.
std::vector<std::string> textsInOrder(const Collection* c) {
  std::vector<std::string> texts;
  const std::unique_ptr<Iterator> it(c->iterator());
  while (it->hasNext()) texts.push_back(bytesOf(it->next()->toString()));
  return texts;
}

TEST(MenuHashMap, DefaultMapOrdersKeysByTheirSpreadHashBuckets) {
  // "a".."e" hash to 97..101 and spread to 841834, 851538, 859193, 869087
  // and 876608: buckets 10, 18, 25, 31 and 0 of 32.
  String keys[] = {"a", "b", "c", "d", "e"};
  HashMap map;
  for (String& key : keys) map.put(&key, &key);
  // Iteration runs from the highest bucket down: d in 31, c in 25, b in 18, a in 10, e in 0.
  EXPECT_EQ(textsInOrder(map.keySet()), (std::vector<std::string>{"d", "c", "b", "a", "e"}));
  // The sum, 4298260, is made of the spread key hashes alone; the values, here the same strings,
  // leave no mark on it.
  EXPECT_EQ(map.hashCode(), 841834 + 851538 + 859193 + 869087 + 876608);
}

TEST(MenuHashMap, GrowsWhenAnAdditionFindsTheThreshold) {
  // Default map: 32 buckets, threshold 12; the 13th key doubles it to 64
  // (threshold 48), relinking each moved chain in reverse; the 49th to 128.
  const struct {
    int keys;
    // Sizes 12 and 48 are the last before a growth, 13 and 49 the first after one. Key 8 shows the
    // effect: it goes from bucket 27 of 32 to 59 of 64 and so overtakes key 4, which stays in 29.
    Ints order;
  } cases[] = {
      {12, {4, 8, 11, 3, 7, 2, 9, 6, 1, 10, 5, 0}},
      {13, {8, 7, 9, 6, 1, 4, 11, 3, 12, 2, 10, 5, 0}},
      {48, {15, 30, 8,  40, 23, 43, 31, 16, 35, 7,  22, 34, 32, 41, 9, 33,
            21, 6,  1,  29, 14, 42, 24, 47, 4,  36, 19, 26, 11, 18, 3, 39,
            12, 44, 27, 45, 17, 2,  13, 38, 28, 46, 20, 37, 25, 10, 5, 0}},
      {49, {15, 30, 43, 16, 31, 48, 32, 34, 41, 1,  29, 14, 47, 18, 3,  12, 27,
            44, 17, 2,  13, 28, 38, 37, 8,  23, 40, 35, 7,  22, 9,  21, 33, 6,
            24, 42, 4,  19, 36, 26, 11, 39, 45, 20, 46, 25, 10, 5,  0}},
  };
  const Numbers numbers(49);
  for (const auto& c : cases) {
    HashMap map;
    numbers.putInto(map, 0, c.keys);
    EXPECT_EQ(hashesInOrder(map.keySet()), c.order) << c.keys << " keys";
  }
}

TEST(MenuHashMap, PutAllGrowsOnceBeforeAddingAndNotWhileAdding) {
  const Numbers numbers(21);
  VectorMap twenty;
  for (int i = 0; i < 20; ++i) twenty.append(numbers[i], numbers[i]);
  // An empty map is below its threshold, so it keeps 32 buckets for all 20.
  HashMap map;
  map.putAll(&twenty);
  EXPECT_EQ(map.size(), 20);
  // Key 8 is still in bucket 27, behind 4 in 29 and 19 in 28. With 64 buckets it is in 59 and
  // comes second, as in the order after the growth below.
  EXPECT_EQ(hashesInOrder(map.keySet()),
            (Ints{15, 4, 19, 8, 11, 16, 18, 3, 7, 12, 17, 2, 13, 9, 6, 1, 14, 10, 5, 0}));
  // The next addition finds 20 >= 12 and grows.
  map.put(numbers[20], numbers[20]);
  EXPECT_EQ(hashesInOrder(map.keySet()),
            (Ints{15, 8, 16, 7, 9, 6, 1, 14, 4, 19, 11, 18, 3, 12, 17, 2, 13, 20, 10, 5, 0}));
}

// Growth relinks entries into other buckets, so an iterator halfway through the old order could
// skip or repeat keys. It has to fail even though the size stays 48 and put nothing new in the
// map.
TEST(MenuHashMap, GrowthByPutAllFailsOpenIteratorsEvenWithoutANewKey) {
  const Numbers numbers(48);
  HashMap map;
  numbers.putInto(map, 0, 48);  // 64 buckets, size at the threshold 48
  const HashMap copy(&map);
  const std::unique_ptr<Iterator> it(map.keySet()->iterator());
  it->next();
  map.putAll(&copy);  // room for 48 mappings: 128 buckets
  EXPECT_EQ(map.size(), 48);
  // The same order as the 49-key case with key 48 left out, since both tables have 128 buckets.
  EXPECT_EQ(hashesInOrder(map.keySet()),
            (Ints{15, 30, 43, 16, 31, 32, 34, 41, 1,  29, 14, 47, 18, 3,  12, 27,
                  44, 17, 2,  13, 28, 38, 37, 8,  23, 40, 35, 7,  22, 9,  21, 33,
                  6,  24, 42, 4,  19, 36, 26, 11, 39, 45, 20, 46, 25, 10, 5,  0}));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->next(); }, kConcurrentNext));
}

TEST(MenuHashMap, InitRefusesCapacitiesAndLoadFactors) {
  // The checks themselves: HashMapSizing_test.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { HashMap(0, 0.75f); },
                                                      "HashMap::init: initialCapacity=0"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([] { HashMap(16, 0.0f); },
                                                      "HashMap::init: invalid loadFactor"));
  // A load factor of exactly 1 is accepted.
  HashMap full(16, 1.0f);
  EXPECT_TRUE(full.isEmpty());
}

// k and equalToK have the same text but are two objects, which lets the tests tell equality from
// identity. The map is declared last and so destroyed first, while the Strings it points to as
// values still exist.
class MenuHashMapTest : public ::testing::Test {
 protected:
  String k{"k"}, equalToK{"k"}, other{"other"}, absent{"absent"};
  String a{"a"}, b{"b"};
  HashMap map;
};

TEST_F(MenuHashMapTest, PutReplacesTheValueOfAPresentKey) {
  EXPECT_EQ(map.put(&k, &a), nullptr);
  EXPECT_EQ(map.put(&equalToK, &b), &a);
  EXPECT_EQ(map.size(), 1);
  // put returns null twice here for different reasons: first the key is new, then its old value is
  // null. The size of 2 shows that the second call replaced a value and added no mapping.
  EXPECT_EQ(map.put(&other, nullptr), nullptr);
  EXPECT_EQ(map.put(&other, &b), nullptr);
  EXPECT_EQ(map.size(), 2);
  EXPECT_EQ(map.get(&k), &b);
}

// get alone cannot tell a null value from a missing key, so containsKey is asked about both.
TEST_F(MenuHashMapTest, AbsentAndNullValuedKeysBothGetNull) {
  map.put(&k, nullptr);
  EXPECT_EQ(map.get(&k), nullptr);
  EXPECT_EQ(map.get(&absent), nullptr);
  EXPECT_TRUE(map.containsKey(&k));
  EXPECT_FALSE(map.containsKey(&absent));
  EXPECT_TRUE(map.containsValue(nullptr));
  EXPECT_FALSE(map.containsValue(&a)) << "a null value does not match a non-null one";
  map.put(&other, &a);
  // Another object with the same text, so the value search has to go by equals and not by address.
  const String equalToA{"a"};
  EXPECT_TRUE(map.containsValue(&equalToA));
}

TEST_F(MenuHashMapTest, TheNullKeyIsStoredAsOneSentinel) {
  EXPECT_EQ(map.put(nullptr, &a), nullptr);
  EXPECT_EQ(map.get(nullptr), &a);
  EXPECT_TRUE(map.containsKey(nullptr));
  EXPECT_TRUE(map.keySet()->contains(nullptr));
  const std::unique_ptr<Iterator> it(map.keySet()->iterator());
  // The iterator gives an object for the null key, not nullptr, and looking that object up reaches
  // the same mapping as looking up nullptr.
  Object* sentinel = it->next();
  ASSERT_NE(sentinel, nullptr);
  EXPECT_EQ(map.get(sentinel), &a);
  EXPECT_EQ(map.put(nullptr, &b), &a);
  EXPECT_EQ(map.size(), 1);
  HashMap second;
  second.put(nullptr, &a);
  EXPECT_EQ(hashesInOrder(second.keySet()), (Ints{sentinel->hashCode()})) << "the same object";
  EXPECT_EQ(map.remove(nullptr), &b);
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(MenuHashMapTest, KeepsItsOwnCopyOfEveryKey) {
  String key{"key"};
  map.put(&key, &a);
  // The caller's key now reads "jey". Had the map kept a pointer to it, the entry would sit in the
  // bucket of "key" with a text that no longer matches, and looking up "key" would fail.
  key.setCharAt(0, 'j');
  EXPECT_EQ(map.get(&key), nullptr);
  const String original{"key"};
  EXPECT_EQ(map.get(&original), &a);
  const std::unique_ptr<Iterator> it(map.keySet()->iterator());
  const Object* copy = it->next();
  EXPECT_NE(copy, &key);
  EXPECT_TRUE(copy->equals(&original));
}

TEST_F(MenuHashMapTest, AKeyThatCannotBeClonedIsNotAdded) {
  map.put(&k, &a);
  // Opened before the failing put, because the size cannot show whether the attempt moved the
  // map's change count; only an iterator that already exists can.
  const std::unique_ptr<Iterator> it(map.values()->iterator());
  Object plain;
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { map.put(&plain, &b); },
                                              "Object::clone: usupported operation"));
  EXPECT_EQ(map.size(), 1);
  EXPECT_FALSE(map.containsKey(&plain));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->next(); }, kConcurrentNext))
      << "the attempt counted as a change";
}

TEST_F(MenuHashMapTest, RemovingAnAbsentKeyChangesNothing) {
  // 24 and 25 share bucket 3 of 32.
  const Numbers numbers(26);
  map.put(numbers[24], &a);
  const std::unique_ptr<Iterator> it(map.values()->iterator());
  // Key 25 leads to the chain that holds 24, so sharing a bucket must not be enough for a removal:
  // the keys have to be equal.
  EXPECT_EQ(map.remove(numbers[25]), nullptr);
  EXPECT_EQ(map.remove(&absent), nullptr);
  EXPECT_EQ(map.size(), 1);
  EXPECT_EQ(it->next(), &a) << "no change was counted";
  EXPECT_EQ(map.remove(numbers[24]), &a);
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(MenuHashMapTest, KeysOfOneBucketComeNewestFirst) {
  // 24, 25 and 37 all spread into bucket 3 of 32.
  const Numbers numbers(38);
  for (const int key : {24, 25, 37}) map.put(numbers[key], numbers[key]);
  EXPECT_EQ(hashesInOrder(map.keySet()), (Ints{37, 25, 24}));
  // 25 is in the middle of the chain, so 37 must be linked to 24 when it goes. What comes back is
  // the value's own pointer, not the map's key copy.
  EXPECT_EQ(map.remove(numbers[25]), numbers[25]);
  EXPECT_EQ(hashesInOrder(map.values()), (Ints{37, 24}));
}

TEST_F(MenuHashMapTest, IteratorsFailAfterAStructuralChangeBehindThem) {
  map.put(&k, &a);
  map.put(&other, &b);
  // The cases share one map and depend on their order: the removal takes out the key that the
  // first case added, and clear comes last because it leaves nothing to change.
  const struct {
    const char* change;
    std::function<void()> make;
    bool structural;
  } cases[] = {
      {"new key", [&] { map.put(&absent, &a); }, true},
      {"replaced value", [&] { map.put(&k, &b); }, false},
      {"removal", [&] { map.remove(&absent); }, true},
      {"clear", [&] { map.clear(); }, true},
  };
  for (const auto& c : cases) {
    // A new iterator for each case, opened before its change; one from an earlier case would
    // already fail because of that case's change.
    const std::unique_ptr<Iterator> it(map.entrySet()->iterator());
    c.make();
    if (c.structural) {
      EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->next(); }, kConcurrentNext))
          << c.change;
    } else {
      EXPECT_NO_THROW(it->next()) << c.change;
    }
  }
  // The loop left the map empty, so it is filled again to test remove(), which checks for changes
  // too and has a message of its own.
  map.put(&k, &a);
  const std::unique_ptr<Iterator> it(map.keySet()->iterator());
  it->next();
  map.put(&other, &b);
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { it->remove(); },
                                              "HashIterator::remove: concurrent modification"));
}

TEST_F(MenuHashMapTest, IteratorRemovesWhatItReturnedOnce) {
  map.put(&k, &a);
  map.put(&other, &b);
  const std::unique_ptr<Iterator> it(map.keySet()->iterator());
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->remove(); }, "HashIterator::remove"));
  it->next();
  it->remove();
  EXPECT_TRUE(throwsExactly<IllegalStateException>([&] { it->remove(); }, "HashIterator::remove"));
  EXPECT_EQ(map.size(), 1);
  ASSERT_TRUE(it->hasNext());
  // Removing through the iterator does not count against it: next() goes on to the second key,
  // where a removal through the map would have made it fail.
  it->next();
  it->remove();
  EXPECT_TRUE(map.isEmpty());
  EXPECT_FALSE(it->hasNext());
  EXPECT_TRUE(
      throwsExactly<NoSuchElementException>([&] { it->next(); }, "HashIterator::nextEntry"));
}

TEST_F(MenuHashMapTest, ViewsAreMadeOnceAndWorkOnTheMap) {
  EXPECT_EQ(map.values(), map.values());
  EXPECT_EQ(map.keySet(), map.keySet());
  EXPECT_EQ(map.entrySet(), map.entrySet());
  // Each round fills the map and empties it through one view, so the next round starts from an
  // empty map. The casts give the three pointers the one type that the list needs.
  for (Collection* view :
       {static_cast<Collection*>(map.values()), static_cast<Collection*>(map.keySet()),
        static_cast<Collection*>(map.entrySet())}) {
    map.put(&k, &a);
    map.put(&other, nullptr);
    EXPECT_EQ(view->size(), 2);
    view->clear();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_TRUE(throwsExactly<RuntimeException>([&] { view->add(&a); },
                                                "AbstractCollection::add: unsupported operation"));
  }
  map.put(&k, &a);
  map.put(&other, nullptr);
  EXPECT_TRUE(map.values()->contains(nullptr));
  EXPECT_TRUE(map.keySet()->contains(&equalToK));
  // The result tells whether the key was there, so the second call with the same key gives false.
  EXPECT_TRUE(map.keySet()->remove(&equalToK));
  EXPECT_FALSE(map.keySet()->remove(&equalToK));
  EXPECT_EQ(map.size(), 1);
}

TEST_F(MenuHashMapTest, EntryViewMatchesEntriesByKeyHashAndValue) {
  map.put(&k, &a);
  // The entries to look for come from other maps: one with an equal key and the same value, one
  // with the same key but value b. They belong to those maps, which outlive their use here.
  HashMap same, otherValue;
  same.put(&equalToK, &a);
  otherValue.put(&k, &b);
  const std::unique_ptr<Iterator> sameEntries(same.entrySet()->iterator());
  const Object* equalEntry = sameEntries->next();
  const std::unique_ptr<Iterator> otherEntries(otherValue.entrySet()->iterator());
  const Object* unequalEntry = otherEntries->next();
  EXPECT_TRUE(map.entrySet()->contains(equalEntry));
  EXPECT_FALSE(map.entrySet()->contains(unequalEntry));
  EXPECT_FALSE(map.entrySet()->contains(&k)) << "not an entry";
  // Removal goes by the key alone.
  EXPECT_FALSE(map.entrySet()->remove(&k));
  // The map holds k with a and the given entry is k with b, so contains has just refused it, yet
  // remove takes the mapping out.
  EXPECT_TRUE(map.entrySet()->remove(unequalEntry));
  EXPECT_TRUE(map.isEmpty());
}

TEST_F(MenuHashMapTest, CopiesHoldEqualMappingsOfTheirOwn) {
  map.put(&k, &a);
  map.put(nullptr, &b);
  map.put(&other, nullptr);
  const std::unique_ptr<HashMap> clone(map.clone());
  const HashMap copy(&map);
  const VectorMap plain{{&k, &a}, {nullptr, &b}, {&other, nullptr}};
  const HashMap fromPlain(&plain);
  // Three ways to copy: clone(), construction from a HashMap and construction from another kind of
  // map. Equality is asked in both directions. The copies share the value objects, as the pointer
  // returned for the null key shows.
  for (const HashMap* m : {static_cast<const HashMap*>(clone.get()), &copy, &fromPlain}) {
    EXPECT_EQ(m->size(), 3);
    EXPECT_TRUE(m->equals(&map));
    EXPECT_TRUE(map.equals(m));
    EXPECT_EQ(m->hashCode(), map.hashCode());
    EXPECT_EQ(m->get(nullptr), &b);
  }
  // One mapping added and one removed leave the clone at 3, the size of the original, so equals
  // cannot decide by size and has to compare the mappings.
  clone->put(&absent, &a);
  clone->remove(&k);
  EXPECT_EQ(map.size(), 3);
  EXPECT_EQ(map.get(&k), &a);
  EXPECT_FALSE(map.equals(clone.get()));
  EXPECT_TRUE(plain.equals(&map)) << "another kind of map, asking for the null key";
}

TEST_F(MenuHashMapTest, TextListsTheEntriesRootTexts) {
  EXPECT_EQ(bytesOf(map.toString()), "{}");
  map.put(&k, &a);
  map.put(&other, &b);
  const std::unique_ptr<Iterator> it(map.entrySet()->iterator());
  // The part of an entry's text after '@' is not fixed here, so the expected map text is joined
  // from what the entries themselves return, in iteration order.
  const std::string first = bytesOf(it->next()->toString());
  const std::string second = bytesOf(it->next()->toString());
  // Searching backwards from position 0 can match at the start only, which makes this a prefix
  // test.
  EXPECT_EQ(first.rfind("N7HashMap5EntryE@", 0), 0U) << first;
  EXPECT_EQ(bytesOf(map.toString()), "{" + first + ", " + second + "}");
}

}  // namespace
}  // namespace menu_hash_map_test
}  // namespace classlib
