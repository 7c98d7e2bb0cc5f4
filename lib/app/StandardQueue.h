// An unbounded queue for one thread at a time (no locking), kept in a
// LinkedList. The list is the storage, hidden from users (a protected base:
// its own add and remove operations would bypass a subclass's lock and
// bound). Its isEmpty(), size(), iterator() and listIterator() stand in for
// the list's own, so the list's interfaces reach them too; toString() is
// the list's "[a, b]". The elements are not owned.
#pragma once

#include "lib/app/XxQueue.h"
#include "lib/util/LinkedList.h"

namespace classlib {

class StandardQueue : public XxQueue, protected LinkedList {
 public:
  StandardQueue();
  ~StandardQueue() override;

  using LinkedList::getClassName;
  using LinkedList::toString;

  bool isEmpty() const override;
  int size() const override;
  // No limit.
  void put(Object* element) override;
  // NoSuchElementException "StandardQueue::get" on an empty queue.
  Object* get() override;
  // The list's iterators, head first.
  Iterator* iterator() const override;
  ListIterator* listIterator() const override;
  ListIterator* listIterator(int index) const override;

 protected:
  // The list's get by index, next to the queue's own get(): still hidden
  // from users.
  using LinkedList::get;
};

}  // namespace classlib
