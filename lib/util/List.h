// An ordered sequence of elements reached by index 0 .. size() - 1. A List
// is not a Collection; list classes implement both (AbstractList), with the
// same element rules (lib/util/Collection.h). Iterators are new objects the
// caller deletes.
#pragma once

#include "lib/lang/Object.h"
#include "lib/util/Iterator.h"
#include "lib/util/ListIterator.h"

namespace classlib {

class List {
 public:
  virtual ~List() = default;

  // Inserts `element` before `index`; index size() appends.
  virtual void add(int index, Object* element) = 0;
  virtual void clear() = 0;
  virtual bool isEmpty() const = 0;
  // Removes the first matching element.
  virtual bool remove(const Object* element) = 0;
  virtual bool contains(const Object* element) const = 0;
  virtual int size() const = 0;
  // The first / last index of a matching element, -1 when there is none.
  virtual int indexOf(const Object* element) const = 0;
  virtual int lastIndexOf(const Object* element) const = 0;
  // Replaces the element at `index`; returns the one it held.
  virtual Object* set(int index, Object* element) = 0;
  virtual Object* get(int index) const = 0;
  // Removes the element at `index` and returns it.
  virtual Object* remove(int index) = 0;
  virtual Iterator* iterator() const = 0;
  // A list iterator whose next() returns element 0 / element `index`
  // (0 .. size()).
  virtual ListIterator* listIterator() const = 0;
  virtual ListIterator* listIterator(int index) const = 0;
};

}  // namespace classlib
