// A walk over a list in both directions with changes at the cursor. The
// cursor stands between two elements: next() returns the one after it,
// previous() the one before it. Iterator is a virtual base, so a class may
// take its forward walk from an Iterator implementation and add this
// interface (AbstractList::ListItr).
#pragma once

#include "lib/util/Iterator.h"

namespace classlib {

class ListIterator : public virtual Iterator {
 public:
  ~ListIterator() override = default;

  virtual bool hasPrevious() const = 0;
  virtual Object* previous() = 0;
  // Replaces the element next() or previous() last returned.
  virtual void set(Object* element) = 0;
  // Inserts `element` before the cursor.
  virtual void add(Object* element) = 0;
  // The index of the element next() would return; previousIndex() is one
  // less.
  virtual int nextIndex() const = 0;
  virtual int previousIndex() const = 0;
};

}  // namespace classlib
