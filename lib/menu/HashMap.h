// The console menu's map: a chained hash table with a power-of-two number of
// buckets (16 to 2^30), a load factor, lazily made key, value and entry
// views, and fail-fast iterators.
//
// Ownership: the map owns its entries, a copy of every key (made with the
// key's clone() when the mapping is added; a key that cannot be cloned
// cannot be added) and its views. Values are never copied or deleted.
// Removing a mapping (by remove(), a view or an iterator) or clearing the
// map deletes its entry and key copy: key and entry pointers handed out
// stay valid only while their mapping stays. Iterators and clones belong to
// the caller; iterators must not outlive the map.
//
// A null key and null values are allowed. The null key is stored as one
// process-wide sentinel Object, which is what the key view and iterators
// yield for it.
//
// Hashing: the key's hashCode() spread by shifts and additions; bucket =
// spread hash AND (buckets - 1). A key matches an entry when the spread
// hashes are equal and the key is the entry's key or the key's equals(),
// called with the entry's key, is true. Values match by the stored value's
// equals(), called with the argument.
//
// Growth: a new key that finds size() at or above the threshold doubles the
// table after it is added; entries are relinked without rehashing (a moved
// bucket's order reverses). The threshold is float(requested capacity) *
// load factor truncated, and after each growth float(buckets) * load factor:
// a default map has 32 buckets and threshold 12.
//
// Iteration: buckets from the highest down, each from the newest entry.
// Structural changes (adding a key, removing a mapping, clear(), growth of
// the table) are counted; an iterator's next() and remove() throw
// RuntimeException "HashIterator::nextEntry: concurrent modification" /
// "HashIterator::remove: concurrent modification" after one made other than
// through its own remove(). hasNext() does not check.
//
// equals(), hashCode() and toString() are AbstractMap's over the entry
// view: the hash code sums the entries' spread key hashes, and the text
// lists the entries' root texts.
//
// No locking: one thread at a time.
#pragma once

#include <memory>

#include "lib/util/AbstractMap.h"

namespace classlib {

class HashMap : public AbstractMap {
 public:
  class Entry;
  class HashIterator;
  class KeyIterator;
  class ValueIterator;
  class EntryIterator;
  class ValueCollection;
  class KeySet;
  class EntrySet;

  // 16 requested buckets, load factor 0.75.
  HashMap();
  // IllegalArgumentException "HashMap::init: initialCapacity=<n>" for a
  // capacity below 1, "HashMap::init: invalid loadFactor" unless
  // 0 < loadFactor <= 1.
  HashMap(int initialCapacity, float loadFactor);
  // The mappings of `map`, with room for them and load factor 0.75.
  explicit HashMap(const Map* map);
  HashMap(const HashMap&) = delete;
  HashMap& operator=(const HashMap&) = delete;
  ~HashMap() override;

  // A new map of the same mappings (new entries and key copies, the same
  // values).
  HashMap* clone() const override;

  void clear() override;
  // Makes room once for all of `map` (when it has as many mappings as the
  // threshold), then adds or replaces each mapping without further growth.
  void putAll(const Map* map) override;
  bool isEmpty() const override;
  bool containsKey(const Object* key) const override;
  bool containsValue(const Object* value) const override;
  int size() const override;
  // nullptr for an absent key and for a key mapped to nullptr.
  Object* get(const Object* key) const override;
  // Replaces the value of a present key (returning the old one; not a
  // structural change), else adds a mapping with a copy of the key and
  // returns nullptr. The key's clone() failure passes through; the map
  // keeps its mappings.
  Object* put(const Object* key, Object* value) override;
  // The removed mapping's value; nullptr when the key is absent.
  Object* remove(const Object* key) override;
  Collection* values() const override;
  Set* keySet() const override;
  Set* entrySet() const override;

 private:
  // The maximum number of buckets.
  static constexpr int kMaximumCapacity = 1 << 30;

  void init(int initialCapacity, float loadFactor);
  // The bucket count for `n` mappings: at least the current one, doubled
  // until float(n) / load factor + 1 fits, at most kMaximumCapacity.
  int capacityFor(int n) const;
  int bucketOf(int hash) const { return hash & (capacity_ - 1); }
  Entry* findEntry(const Object* key) const;
  void addEntry(int hash, const Object* key, Object* value, int bucket);
  void createEntry(int hash, const Object* key, Object* value, int bucket);
  void resize(int newCapacity);
  void putWithoutResize(const Object* key, Object* value);
  void putAllWithoutResize(const Map* map);
  // Unlinks the mapping of `key` / of the entry `object`'s key; the caller
  // owns the returned entry. nullptr when there is none.
  std::unique_ptr<Entry> detachEntry(const Object* key);
  std::unique_ptr<Entry> detachMapping(const Object* object);
  Iterator* newValueIterator() const;
  Iterator* newEntryIterator() const;
  Iterator* newKeyIterator() const;

  mutable std::unique_ptr<ValueCollection> valuesView_;
  mutable std::unique_ptr<KeySet> keySetView_;
  mutable std::unique_ptr<EntrySet> entrySetView_;
  std::unique_ptr<Entry*[]> table_;
  int size_ = 0;
  int capacity_ = 0;
  int threshold_ = 0;
  int modCount_ = 0;
  float loadFactor_ = 0;
};

// One mapping: the spread hash of its key, the map's copy of the key (or the
// null-key sentinel), the value (not owned) and the next entry of its
// bucket (not owned by the entry). Deleting it deletes the key copy.
class HashMap::Entry : public Object, public Map::Entry {
 public:
  // Takes `key` (the sentinel is never deleted).
  Entry(int hash, Object* key, Object* value, Entry* next);
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() override;

  // True for a Map::Entry whose hashCode() is this entry's hash and whose
  // value is null like this one's or equals() it. Keys are not compared.
  bool equals(const Object* other) const override;
  // The spread hash.
  int hashCode() const override;
  Object* getKey() const override;
  Object* getValue() const override;
  // Returns the value it replaces.
  Object* setValue(Object* value);
  Entry* getNext() const;
  void setNext(Entry* next);

 private:
  friend class HashMap;

  const int hash_;
  Object* const key_;
  Object* value_;
  Entry* next_;
};

// A walk over the buckets from the highest down; the subclasses yield the
// key, the value or the entry. Failures: RuntimeException for a change
// behind it (see HashMap), NoSuchElementException "HashIterator::nextEntry"
// past the end, IllegalStateException "HashIterator::remove" without an
// element to remove.
class HashMap::HashIterator : public Object, public Iterator {
 public:
  // Bound to `map` (not owned), which must outlive the iterator.
  explicit HashIterator(HashMap* map);
  ~HashIterator() override;

  bool hasNext() const override;
  // Removes the mapping next() last returned.
  void remove() override;

 protected:
  Entry* nextEntry();

 private:
  HashMap* map_;
  // The entry nextEntry() returns; nullptr at the end.
  Entry* next_;
  // The entry last returned; nullptr before the first and after remove().
  Entry* current_ = nullptr;
  // The bucket of next_; the scan runs down to 0.
  int index_;
  int expectedModCount_;
};

class HashMap::KeyIterator : public HashIterator {
 public:
  using HashIterator::HashIterator;
  Object* next() override;
};

class HashMap::ValueIterator : public HashIterator {
 public:
  using HashIterator::HashIterator;
  Object* next() override;
};

class HashMap::EntryIterator : public HashIterator {
 public:
  using HashIterator::HashIterator;
  Object* next() override;
};

// The views: each forwards to its map (not owned; the map owns the view).
class HashMap::ValueCollection : public AbstractCollection {
 public:
  explicit ValueCollection(HashMap* map) : map_(map) {}
  ~ValueCollection() override;

  void clear() override;
  bool contains(const Object* value) const override;
  int size() const override;
  Iterator* iterator() const override;

 private:
  HashMap* map_;
};

class HashMap::KeySet : public AbstractSet {
 public:
  explicit KeySet(HashMap* map) : map_(map) {}
  ~KeySet() override;

  void clear() override;
  bool contains(const Object* key) const override;
  // Removes the mapping of `key`; true when there was one.
  bool remove(const Object* key) override;
  int size() const override;
  Iterator* iterator() const override;

 private:
  HashMap* map_;
};

class HashMap::EntrySet : public AbstractSet {
 public:
  explicit EntrySet(HashMap* map) : map_(map) {}
  ~EntrySet() override;

  void clear() override;
  // True for a Map::Entry whose key is mapped here by an entry equal to it.
  bool contains(const Object* entry) const override;
  // Removes the mapping of the Map::Entry's key, whatever its value; true
  // when there was one.
  bool remove(const Object* entry) override;
  int size() const override;
  Iterator* iterator() const override;

 private:
  HashMap* map_;
};

}  // namespace classlib
