// The general collection algorithms on top of two operations a subclass
// supplies: size() and iterator() (and add() where elements can be added;
// an iterator's remove() where they can be removed). Every algorithm walks
// with one iterator from iterator() and deletes it on every path, also when
// something inside the walk throws; exceptions of the subclass or of an
// element's equals() or toString() pass through unchanged.
//
// Unsupported operations throw RuntimeException
// "AbstractCollection::<operation>: unsupported operation". equals() and
// hashCode() stay the root object's (identity and address) through either
// base; toString() is the bracketed list "[a, null, b]".
//
// Element rules, shallow constness and locking: lib/util/Collection.h.
#pragma once

#include "lib/lang/Object.h"
#include "lib/util/Collection.h"

namespace classlib {

class AbstractCollection : public virtual Collection, public Object {
 public:
  ~AbstractCollection() override;

  // Removes every element through the iterator.
  void clear() override;
  bool isEmpty() const override;
  bool contains(const Object* element) const override;
  // Throws: unsupported.
  bool add(Object* element) override;
  // Removes the first matching element through the iterator.
  bool remove(const Object* element) override;
  // Asks contains() for each element of `c`; true for an empty `c`.
  bool containsAll(const Collection* c) const override;
  // add() of each element of `c`; true when any add() returned true.
  bool addAll(const Collection* c) override;
  // Remove every element that `c` contains / does not contain.
  bool removeAll(const Collection* c) override;
  bool retainAll(const Collection* c) override;
  bool equals(const Object* other) const override;
  // Throws: unsupported.
  int size() const override;
  int hashCode() const override;
  // Throws: unsupported.
  Iterator* iterator() const override;
  // "[", the elements' texts ("null" for nullptr) joined by ", ", "]".
  String toString() const override;

 private:
  // Removes each element for which c->contains() answers `whenContained`.
  bool removeWhere(const Collection* c, bool whenContained);
};

}  // namespace classlib
