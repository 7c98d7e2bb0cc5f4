// The face of the library's queues: elements in, first in first out. The
// elements are plain Object pointers that a queue never deletes. Iterators
// handed out belong to the caller and walk from the head.
//
// An interface: no state and not an Object (lib/app/StandardQueue.h,
// lib/app/SynchronizedQueue.h implement it).
#pragma once

#include "lib/lang/Object.h"
#include "lib/util/Iterator.h"
#include "lib/util/ListIterator.h"

namespace classlib {

class XxQueue {
 public:
  virtual ~XxQueue() = default;

  virtual bool isEmpty() const = 0;
  virtual int size() const = 0;
  // Appends at the tail.
  virtual void put(Object* element) = 0;
  // Removes and returns the head.
  virtual Object* get() = 0;
  virtual Iterator* iterator() const = 0;
  virtual ListIterator* listIterator() const = 0;
  virtual ListIterator* listIterator(int index) const = 0;
};

}  // namespace classlib
