// Base of the library's lists: the List and Collection operations on top of
// positional access. A subclass supplies size() and get(), and where the
// list can change also set(), add() and remove() by index; add(element),
// addAll() and clear() then work through those. Unsupported positional
// changes throw RuntimeException "AbstractList::<operation>: unsupported
// operation".
//
// Structural changes (insertions and removals) are counted: a subclass
// calls countModification() once per change, and the iterators handed out
// here fail with RuntimeException "AbstractList::Iterator: concurrent
// modification" when the list changed other than through themselves. The
// count is best effort within one thread, not a lock.
//
// Element rules, shallow constness and locking: lib/util/Collection.h.
#pragma once

#include "lib/util/AbstractCollection.h"
#include "lib/util/List.h"
#include "lib/util/ListIterator.h"

namespace classlib {

class AbstractList : public AbstractCollection, public List {
 public:
  class Itr;
  class ListItr;

  ~AbstractList() override;

  // One implementation each for the Collection and the List operation.
  // removeRange(0, size()).
  void clear() override;
  bool isEmpty() const override;
  bool contains(const Object* element) const override;
  // add(size(), element); always true.
  bool add(Object* element) override;
  bool remove(const Object* element) override;
  // True for this very list, or for a List of the same size whose
  // elements match this list's pairwise, in order.
  bool equals(const Object* other) const override;
  int size() const override = 0;
  // h = 31 * h + element hash (0 for nullptr), from 1, wrapping.
  int hashCode() const override;
  // A new AbstractList::Itr, reaching each element through get().
  Iterator* iterator() const override;

  Object* get(int index) const override = 0;
  // Throw: unsupported.
  Object* set(int index, Object* element) override;
  void add(int index, Object* element) override;
  Object* remove(int index) override;
  int indexOf(const Object* element) const override;
  int lastIndexOf(const Object* element) const override;
  using AbstractCollection::addAll;
  // Inserts the elements of `c` at `index`, in their order; true when `c`
  // had any.
  virtual bool addAll(int index, const Collection* c);
  // listIterator(0).
  ListIterator* listIterator() const override;
  // A new AbstractList::ListItr before element `index`; index 0 .. size(),
  // else IndexOutOfBoundsException "AbstractList::listIterator".
  ListIterator* listIterator(int index) const override;

  // The number of structural changes so far (wraps around).
  int getModCount() const { return modCount_; }
  // Removes the elements from `from` up to, not including, `to`, through a
  // list iterator.
  void removeRange(int from, int to);

 protected:
  // IndexOutOfBoundsException "AbstractList::checkRange" unless `index` is
  // 0 .. size() - 1. The second form takes the size from the caller, for
  // a subclass that keeps its own count.
  void checkRange(int index) const { checkRange(index, size()); }
  static void checkRange(int index, int size);
  // Records one structural change.
  void countModification();

 private:
  int modCount_ = 0;
};

// Forward walk by index: every next() is a get(). Fetching comes before the
// modification check, so on a list that shrank behind its back next()
// fails with NoSuchElementException "AbstractList::Iterator::next". An
// IndexOutOfBoundsException of the list inside remove() is replaced by
// NoSuchElementException "AbstractList::Iterator::remove"; remove() without
// an element returned throws IllegalStateException.
class AbstractList::Itr : public virtual Iterator, public Object {
 public:
  // Bound to `list` (not owned), which must outlive the iterator.
  Itr(AbstractList* list, int cursor);
  ~Itr() override;

  bool hasNext() const override;
  Object* next() override;
  void remove() override;

 protected:
  void checkForComodification() const;

  AbstractList* list_;
  // The index next() fetches.
  int cursor_;
  // The index next() or previous() last returned; -1 for none.
  int lastRet_ = -1;
  int expectedModCount_;
};

// Both directions by index, with set() and add(). Failures as for Itr, named
// "AbstractList::ListIterator::<operation>"; previous() before the start
// leaves the cursor lowered (nextIndex() -1), add() raises it also when the
// list refuses the index.
class AbstractList::ListItr : public ListIterator, public Itr {
 public:
  ListItr(AbstractList* list, int index);
  ~ListItr() override;

  bool hasPrevious() const override;
  Object* previous() override;
  void set(Object* element) override;
  void add(Object* element) override;
  int nextIndex() const override;
  int previousIndex() const override;
};

}  // namespace classlib
