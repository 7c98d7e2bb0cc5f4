/*
 * Carries out each positional operation with a short-lived list iterator opened at the index,
 * stepping over the element first where one is read, replaced or removed, and leaving a bad index
 * to be refused by listIterator() or next().
 */
#include "lib/util/AbstractSequentialList.h"

#include <memory>

namespace classlib {

AbstractSequentialList::~AbstractSequentialList() = default;

Object* AbstractSequentialList::get(int index) const {
  const std::unique_ptr<ListIterator> it(listIterator(index));
  return it->next();
}

Object* AbstractSequentialList::set(int index, Object* element) {
  const std::unique_ptr<ListIterator> it(listIterator(index));
  Object* old = it->next();
  it->set(element);
  return old;
}

void AbstractSequentialList::add(int index, Object* element) {
  const std::unique_ptr<ListIterator> it(listIterator(index));
  it->add(element);
}

Object* AbstractSequentialList::remove(int index) {
  const std::unique_ptr<ListIterator> it(listIterator(index));
  Object* removed = it->next();
  it->remove();
  return removed;
}

}  // namespace classlib
