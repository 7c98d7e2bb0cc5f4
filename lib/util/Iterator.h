// A walk over the elements of a collection. Iterators are handed out new
// (Collection::iterator()); the caller owns and deletes them, and an
// iterator must not outlive what it walks. Elements are not owned.
#pragma once

namespace classlib {

class Object;

class Iterator {
 public:
  virtual ~Iterator() = default;

  virtual bool hasNext() const = 0;
  // The next element (nullptr is a valid element); throws when there is
  // none.
  virtual Object* next() = 0;
  // Removes the element next() last returned from the collection.
  virtual void remove() = 0;
};

}  // namespace classlib
