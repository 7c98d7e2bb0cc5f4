// A one-way walk over elements (the application build's maps hand these
// out). The caller owns and deletes it. Elements are not owned.
#pragma once

namespace classlib {

class Object;

class Enumeration {
 public:
  virtual ~Enumeration() = default;

  // May advance the walk to the next element (not const).
  virtual bool hasMoreElements() = 0;
  // The next element; throws when there is none.
  virtual Object* nextElement() = 0;
};

}  // namespace classlib
