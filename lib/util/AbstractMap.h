// Base of the library's maps: every Map operation on top of one operation a
// subclass supplies, entrySet(): the mappings as a Set whose elements are
// objects implementing Map::Entry. put() is unsupported here too; a map that
// can grow overrides it. Each operation is a linear walk with one iterator
// of entrySet(), deleted on every path; exceptions of the subclass or of a
// key's or value's equals() pass through unchanged. A subclass with an index
// overrides the lookups.
//
// Unsupported operations throw RuntimeException
// "AbstractMap::entrySet: unsupported operation" and
// "AbstractMap::put: unsupported operation"; whatever reaches them on such
// a map fails with their messages.
//
// Keys and values match as elements do (matchesElement, lib/util/Collection.h):
// the argument's equals() is called.
//
// Views: keySet() and values() are live views of the map, each made on
// first request and owned by the map until it is deleted; callers never
// delete them. Removing through a view or its iterator removes the whole
// mapping; adding through one throws RuntimeException
// "AbstractCollection::add: unsupported operation".
//
// No locking; a map and its views are used by one thread at a time.
#pragma once

#include <memory>

#include "lib/util/AbstractCollection.h"
#include "lib/util/AbstractSet.h"
#include "lib/util/Map.h"

namespace classlib {

class AbstractMap : public Object, public Map {
 public:
  class KeySet;
  class ValueCollection;

  AbstractMap(const AbstractMap&) = delete;
  AbstractMap& operator=(const AbstractMap&) = delete;
  // Deletes the views (key view first), never an entry, key or value.
  ~AbstractMap() override;

  // True for this very map, or for a Map of the same size that maps every
  // key of this map to an equal value (a null value: the other map holds
  // the key, with a null value).
  bool equals(const Object* other) const override;
  // The sum of the entries' hash codes, wrapping; 0 when empty.
  int hashCode() const override;
  // "{", the entries' own texts joined by ", ", "}".
  String toString() const override;

  // entrySet()->clear().
  void clear() override;
  // put() of every mapping of `map` (walking its entrySet()).
  // RuntimeException "AbstractMap::putAll: unsupported operation" for a map
  // that has no entry set.
  void putAll(const Map* map) override;
  bool isEmpty() const override;
  bool containsKey(const Object* key) const override;
  bool containsValue(const Object* value) const override;
  // entrySet()->size().
  int size() const override;
  // The value of the first entry whose key matches; nullptr when none does
  // (also for a key mapped to nullptr).
  Object* get(const Object* key) const override;
  // Throws: unsupported.
  Object* put(const Object* key, Object* value) override;
  // Removes the first entry whose key matches; returns its value, nullptr
  // when none did.
  Object* remove(const Object* key) override;
  // The views (AbstractMap::ValueCollection / AbstractMap::KeySet).
  Collection* values() const override;
  Set* keySet() const override;
  // Throws: unsupported.
  Set* entrySet() const override;

 protected:
  AbstractMap();

 private:
  mutable std::unique_ptr<KeySet> cachedKeySet_;
  mutable std::unique_ptr<ValueCollection> cachedValues_;
};

// The keys of a map: size() and contains() ask the map; the iterator walks
// the map's entries and its remove() removes the entry.
class AbstractMap::KeySet : public AbstractSet {
 public:
  // Bound to `map` (not owned), which owns the view.
  explicit KeySet(AbstractMap* map);
  ~KeySet() override;

  int size() const override;
  bool contains(const Object* key) const override;
  Iterator* iterator() const override;

 private:
  AbstractMap* map_;
};

// The values of a map, with the bracketed text of AbstractCollection.
class AbstractMap::ValueCollection : public AbstractCollection {
 public:
  // Bound to `map` (not owned), which owns the view.
  explicit ValueCollection(AbstractMap* map);
  ~ValueCollection() override;

  int size() const override;
  bool contains(const Object* value) const override;
  Iterator* iterator() const override;

 private:
  AbstractMap* map_;
};

}  // namespace classlib
