// The application build's map (the update engine maps command codes to
// handlers with it): a chained hash table of any positive number of buckets
// (default 101) that grows to 2n + 1 buckets, with enumerations instead of
// iterators and no views.
//
// Ownership: the map owns its entries and a copy of every key (made with
// the key's clone()); values are never copied or deleted. Enumerators and
// clones belong to the caller; an enumerator must not outlive the map.
//
// Neither keys nor values may be null. Looking up or removing an absent key
// throws. Bucket = key's hashCode() with the sign bit cleared, modulo the
// bucket count; a stored key matches when the hash codes are equal and the
// stored key's equals(), called with the argument, is true.
//
// Growth: put() of a new key that finds size() at or above the threshold
// (float(buckets) * load factor, truncated; 75 for the default map) first
// grows the table; clear() returns it to its initial bucket count.
//
// Enumeration: buckets from the highest down, each from the newest entry.
// An enumerator fails with RuntimeException
// "HashMap::Enumerator::hasMoreElements: concurrent modification" /
// "HashMap::Enumerator::nextElement: concurrent modification" once the table
// grew, a key was added or removed, or the map was cleared after it was
// made: each may replace or free what it walks.
//
// No locking; the user serialises access.
#pragma once

#include <memory>

#include "lib/app/Enumeration.h"
#include "lib/util/Map.h"

namespace classlib {

class HashMap : public Object, public Map {
 public:
  class Enumerator;

  // 101 buckets, load factor 0.75.
  HashMap();
  // IllegalArgumentException "HashMap::init: initialCapacity=<n>" for a
  // capacity below 1, "HashMap::init: loadFactor" unless
  // 0 < loadFactor <= 1.
  HashMap(int initialCapacity, float loadFactor);
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;
  ~HashMap() override;

  // A new map with the same buckets, chains in the same order, copies of
  // the keys and the same values.
  HashMap* clone() const override;
  // True for this map, or for a HashMap of as many mappings and the same
  // hashCode() that holds every key of this map with a value that equals()
  // this map's (the other map's value's equals() is called).
  bool equals(const Object* other) const override;
  // h = 37 * h + value's hashCode(), from 0, over the buckets from 0 up and
  // each chain from its head, wrapping. Keys do not count; the order does.
  int hashCode() const override;
  // The class name, "{\n", each value's text and "\n" in bucket order, then
  // "}\n". Keys do not appear.
  String toString() const override;

  // put() of every mapping of `map`'s entry set. RuntimeException
  // "HashMap::putAll: unsupported operation" for a map without one (as this
  // class is).
  void putAll(const Map* map) override;
  // Deletes every entry and key copy and returns to the initial buckets.
  void clear() override;
  bool isEmpty() const override;
  // containsValue().
  bool contains(const Object* value) const;
  // Whether some value's equals(), called with `value`, is true.
  bool containsValue(const Object* value) const override;
  // False for nullptr.
  bool containsKey(const Object* key) const override;
  int size() const override;
  // Replaces and returns the value of a present key; else adds a mapping
  // with a copy of the key and returns nullptr. NullPointerException
  // "HashMap::put: key" / "HashMap::put: value" for nullptr. A failure
  // adds nothing.
  Object* put(const Object* key, Object* value) override;
  // NoSuchElementException "HashMap::get: key=<key's text>" for an absent
  // key ("key=null" for nullptr).
  Object* get(const Object* key) const override;
  // Removes the mapping and returns its value. NoSuchElementException
  // "HashMap::remove: key=<key's text>" for an absent key.
  Object* remove(const Object* key) override;
  // New enumerations of the values / keys.
  Enumeration* valueEnumerator() const;
  Enumeration* keyEnumerator() const;
  // No views: nullptr.
  Collection* values() const override;
  Set* entrySet() const override;
  Set* keySet() const override;

 private:
  struct Entry {
    int hash;
    std::unique_ptr<Object> key;
    Object* value;
    Entry* next;
  };

  void init(int initialCapacity, float loadFactor);
  int bucketOf(int hash, int capacity) const;
  // The matching entry, or nullptr.
  Entry* find(const Object* key) const;
  void rehash();
  // Deletes every entry.
  void deleteEntries();

  std::unique_ptr<Entry*[]> table_;
  int initialCapacity_ = 0;
  int capacity_ = 0;
  int count_ = 0;
  int threshold_ = 0;
  float loadFactor_ = 0;
  // Growths, additions, removals and clears, for the enumerators.
  int modCount_ = 0;
};

// A walk over a map's keys or values. hasMoreElements() may advance to the
// next bucket. NoSuchElementException "HashMap::Enumerator::nextElement"
// past the end.
class HashMap::Enumerator : public Enumeration {
 public:
  // Bound to `map` (not owned), which must outlive the enumerator.
  Enumerator(const HashMap* map, bool keys);
  ~Enumerator() override;

  bool hasMoreElements() override;
  Object* nextElement() override;

 private:
  // Throws when the map changed since the enumerator was made.
  void checkUnchanged(const char* operation) const;
  // Moves to the head of the next non-empty bucket downward, if any.
  void scan();

  const HashMap* map_;
  const bool keys_;
  int index_;
  // The entry nextElement() returns; nullptr when the scan must go on.
  const Entry* entry_ = nullptr;
  const int expectedModCount_;
};

}  // namespace classlib
