// The library's list: doubly linked and circular around a sentinel entry
// inside the list object, usable as a list and as a double-ended queue.
// Positional access walks from the nearer end (at most half the length);
// insertion and removal at either end or at an iterator cost constant time.
//
// Ownership: the list allocates and deletes its entries; it never deletes
// an element (plain Object pointers, nullptr allowed; lib/util/Collection.h).
// Iterators and arrays it hands out belong to the caller, and iterators
// must not outlive the list.
//
// iterator() is AbstractList's positional iterator (each next() is a
// get(), so a full walk is quadratic); listIterator() follows the links and
// fails with RuntimeException "LinkedList::ListIterator: concurrent
// modification" at its next next(), previous(), remove(), set() or add()
// once the list changed structurally other than through it: it never reads
// an entry that such a change may have freed. set() is not structural.
//
// The list's own operations never call the virtual size(), isEmpty(),
// iterator() or listIterator(): a subclass may override those (a queue that
// locks them, or refuses them) without the list calling back into it. The
// inherited toString(), equals(), hashCode(), containsAll(), removeAll()
// and retainAll() walk with iterator() / listIterator().
//
// No locking.
#pragma once

#include <memory>

#include "lib/util/AbstractSequentialList.h"

namespace classlib {

class LinkedList : public AbstractSequentialList {
 public:
  class ListItr;

  LinkedList();
#if CLASSLIB_APP
  // A list of the same element pointers in the same order.
  LinkedList(const LinkedList& other);
#else
  LinkedList(const LinkedList& other) = delete;
#endif
  LinkedList& operator=(const LinkedList& other) = delete;
  // Deletes the entries, not the elements.
  ~LinkedList() override;

  // Deletes every entry; counts as a change also when the list was empty.
  void clear() override;
  bool contains(const Object* element) const override;
  // Appends; always true.
  bool add(Object* element) override;
  // Unlinks the first matching element; true when one was unlinked.
  bool remove(const Object* element) override;
  // addAll(size(), c).
  bool addAll(const Collection* c) override;
  int size() const override;
  // IndexOutOfBoundsException "AbstractList::checkRange" for an index
  // outside 0 .. size() - 1 (0 .. size() for add and addAll).
  Object* get(int index) const override;
  Object* set(int index, Object* element) override;
  void add(int index, Object* element) override;
  Object* remove(int index) override;
  int indexOf(const Object* element) const override;
  int lastIndexOf(const Object* element) const override;
  // Inserts the elements of `c` before `index`, in c's iteration order,
  // counting one change for the whole insertion (also when the index is
  // then refused). An empty `c` gives false before the index is looked at.
  // The elements are taken from `c` before any is linked, so `c` may be
  // this list, and a failure while taking them leaves the list as it was.
  bool addAll(int index, const Collection* c) override;
  // A new LinkedList::ListItr at 0 / at `index`.
  ListIterator* listIterator() const override;
  ListIterator* listIterator(int index) const override;

  virtual void addFirst(Object* element);
  virtual void addLast(Object* element);
  // NoSuchElementException "LinkedList::getFirst" / "LinkedList::getLast"
  // on an empty list.
  virtual Object* getFirst() const;
  virtual Object* getLast() const;
  // NoSuchElementException "LinkedList::remove" on an empty list.
  virtual Object* removeFirst();
  virtual Object* removeLast();
#if CLASSLIB_APP
  // A new list of the same element pointers; the caller deletes it.
  LinkedList* clone() const override;
#endif
  // The elements in order, in a new array of size() pointers (a valid
  // array also when empty).
  virtual std::unique_ptr<Object*[]> toArray() const;

 private:
  struct Entry {
    Object* element;
    Entry* next;
    Entry* previous;
  };

  // The entry at `index`, walking from the nearer end.
  Entry* entry(int index) const;
  // Links a new entry for `element` before `successor`.
  Entry* addBefore(Object* element, Entry* successor);
  // Unlinks and deletes `entry`; NoSuchElementException "LinkedList::remove"
  // for the header.
  void unlink(Entry* entry);

  // The sentinel: element nullptr, next the first entry, previous the last;
  // linked to itself when the list is empty. Mutable: entries link to it
  // whatever the constness of the list.
  mutable Entry header_;
  int size_ = 0;
};

// The list iterator of LinkedList: follows the links. Failures:
// IndexOutOfBoundsException "LinkedList::ListIterator<init>" for a start
// outside 0 .. size(); NoSuchElementException "LinkedList::ListIterator::next"
// / "...::previous" past either end; remove() with nothing returned
// NoSuchElementException "LinkedList::remove"; set() with nothing returned
// IllegalStateException "LinkedList::ListIterator::set".
class LinkedList::ListItr : public ListIterator {
 public:
  // Bound to `list` (not owned), which must outlive the iterator.
  ListItr(LinkedList* list, int index);
  ~ListItr() override;

  bool hasNext() const override;
  Object* next() override;
  void remove() override;
  bool hasPrevious() const override;
  Object* previous() override;
  void set(Object* element) override;
  void add(Object* element) override;
  int nextIndex() const override;
  int previousIndex() const override;

 private:
  void checkForComodification() const;

  LinkedList* list_;
  // The entry next() or previous() last returned; the header for none.
  Entry* lastReturned_;
  // The entry next() returns; the header at the end.
  Entry* nextEntry_;
  int nextIndex_;
  int expectedModCount_;
};

}  // namespace classlib
