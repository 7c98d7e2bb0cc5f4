// A table from keys to values, both plain Object pointers. What a map owns
// (entries, copies of keys, its views) is up to the map class; values are
// never owned. Constness is shallow, as for collections (lib/util/Collection.h):
// a const map hands out views through which it can be changed.
#pragma once

#include "lib/lang/Object.h"
#include "lib/util/Collection.h"
#include "lib/util/Set.h"

namespace classlib {

class Map {
 public:
  // One mapping of a map. Every entry object is also an Object. The entry
  // keeps ownership of what getKey() and getValue() return.
  class Entry {
   public:
    virtual ~Entry() = default;

    virtual Object* getKey() const = 0;
    virtual Object* getValue() const = 0;
    virtual int hashCode() const = 0;
  };

  virtual ~Map() = default;

  virtual void clear() = 0;
  // put() of every mapping of `map`, which is only read.
  virtual void putAll(const Map* map) = 0;
  virtual bool isEmpty() const = 0;
  virtual bool containsKey(const Object* key) const = 0;
  virtual bool containsValue(const Object* value) const = 0;
  virtual bool equals(const Object* other) const = 0;
  virtual int size() const = 0;
  virtual int hashCode() const = 0;
  // The value of `key`. For an absent key, nullptr or a throw, as the map
  // class says (likewise remove()).
  virtual Object* get(const Object* key) const = 0;
  // Maps `key` to `value`; returns the value it replaced, or nullptr.
  virtual Object* put(const Object* key, Object* value) = 0;
  // Removes the mapping of `key`; returns its value.
  virtual Object* remove(const Object* key) = 0;
  // Views of the map (owned by the map), or nullptr where a map has none.
  virtual Collection* values() const = 0;
  virtual Set* entrySet() const = 0;
  virtual Set* keySet() const = 0;
};

}  // namespace classlib
