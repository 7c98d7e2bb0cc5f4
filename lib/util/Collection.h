// A group of elements: plain Object pointers that the collection never
// deletes (adding does not pass ownership; removing and clearing free no
// element). nullptr is a valid element. A Collection argument is only read
// and must not be null.
//
// Constness is shallow: a const collection answers queries and hands out
// iterators, and those iterators may still change it (the library has one
// iterator type).
//
// An argument x matches an element e when both are null, or when x is not
// null and x->equals(e) is true: the argument's equals() is called, never
// the element's (matchesElement()).
//
// Nothing in the collection framework locks; a collection shared between
// threads is guarded by its user.
#pragma once

#include "lib/lang/Object.h"
#include "lib/util/Iterator.h"

namespace classlib {

class Collection {
 public:
  virtual ~Collection() = default;

  virtual void clear() = 0;
  virtual bool isEmpty() const = 0;
  virtual bool contains(const Object* element) const = 0;
  // True when the collection changed.
  virtual bool add(Object* element) = 0;
  // Removes the first matching element; true when one was removed.
  virtual bool remove(const Object* element) = 0;
  // True when every element of `c` is contained.
  virtual bool containsAll(const Collection* c) const = 0;
  // Each true when this collection changed.
  virtual bool addAll(const Collection* c) = 0;
  virtual bool removeAll(const Collection* c) = 0;
  virtual bool retainAll(const Collection* c) = 0;
  virtual bool equals(const Object* other) const = 0;
  virtual int size() const = 0;
  virtual int hashCode() const = 0;
  // A new iterator over the elements; the caller deletes it.
  virtual Iterator* iterator() const = 0;
};

// Whether the argument `x` matches the element `e` (see above).
inline bool matchesElement(const Object* x, const Object* e) {
  return x == nullptr ? e == nullptr : x->equals(e);
}

}  // namespace classlib
