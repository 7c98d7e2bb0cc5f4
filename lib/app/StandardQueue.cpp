#include "lib/app/StandardQueue.h"

#include "lib/lang/Exception.h"

namespace classlib {

// The list's operations are called by name: a subclass that locks (or
// refuses) the virtual ones must not be called back from here.

StandardQueue::StandardQueue() = default;

StandardQueue::~StandardQueue() = default;

bool StandardQueue::isEmpty() const { return LinkedList::size() == 0; }

int StandardQueue::size() const { return LinkedList::size(); }

void StandardQueue::put(Object* element) { LinkedList::addLast(element); }

Object* StandardQueue::get() {
  if (LinkedList::size() == 0) throw new NoSuchElementException("StandardQueue::get");
  return LinkedList::removeFirst();
}

Iterator* StandardQueue::iterator() const { return LinkedList::iterator(); }

ListIterator* StandardQueue::listIterator() const { return LinkedList::listIterator(0); }

ListIterator* StandardQueue::listIterator(int index) const {
  return LinkedList::listIterator(index);
}

}  // namespace classlib
