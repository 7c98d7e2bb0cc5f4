// Base of the library's sets: the AbstractCollection algorithms (running on
// the set's own size(), iterator() and contains()) with set equality and
// the sum of the element hash codes. A subclass supplies size() and
// iterator(); unsupported ones throw RuntimeException
// "AbstractSet::<operation>: unsupported operation" (add() keeps the
// collection base's message). Its text form stays the root object's
// (class name and address), not the bracketed list.
#pragma once

#include "lib/util/AbstractCollection.h"
#include "lib/util/Set.h"

namespace classlib {

class AbstractSet : public AbstractCollection, public Set {
 public:
  ~AbstractSet() override;

  // True for this very set, or for a Set of the same size all of whose
  // elements this set contains().
  bool equals(const Object* other) const override;
  // The sum of the elements' hash codes (0 for nullptr), wrapping.
  int hashCode() const override;
  // Walks the smaller side: removes each element of `c` from this set, or
  // each element of this set that `c` contains.
  bool removeAll(const Collection* c) override;
  // Throw: unsupported.
  int size() const override;
  Iterator* iterator() const override;
  String toString() const override;
};

}  // namespace classlib
