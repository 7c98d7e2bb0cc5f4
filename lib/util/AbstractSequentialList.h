// Base of lists whose natural access is sequential: the positional
// operations go through a list iterator at the index, which a subclass
// supplies with listIterator(index) (abstract here: AbstractList's would
// fetch through get(), which comes back here) and size(). Each operation
// deletes its iterator before returning, also when the iterator throws.
#pragma once

#include "lib/util/AbstractList.h"

namespace classlib {

class AbstractSequentialList : public AbstractList {
 public:
  ~AbstractSequentialList() override;

  using AbstractList::add;
  using AbstractList::listIterator;
  using AbstractList::remove;

  // next() of a list iterator at `index`.
  Object* get(int index) const override;
  // next(), then the iterator's set(); returns the element replaced.
  Object* set(int index, Object* element) override;
  // The iterator's add().
  void add(int index, Object* element) override;
  // next(), then the iterator's remove(); returns the element removed.
  Object* remove(int index) override;
  ListIterator* listIterator(int index) const override = 0;
};

}  // namespace classlib
