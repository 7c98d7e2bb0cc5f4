// Root class of the class library. Every concrete library class derives
// from Object, so every object the library hands out answers these
// operations; the interfaces (Collection, InputStream, Runnable, ...) do not
// derive from it, and their implementations add Object as a base.
//
// Ownership rules of the whole library:
//  - every class has a virtual destructor: deleting through Object* or any
//    base or interface pointer destroys the complete object;
//  - text results are Strings by value, owned by the caller;
//  - clone() returns a new heap object that the caller deletes;
//  - failures are thrown as heap exception objects by pointer
//    (`throw new IoException(...)`); the catcher deletes what it catches
//    (lib/lang/Exception.h).
//
// Classes that compare by content test the other object's class with
// dynamic_cast (that class or one derived from it passes; an absent object
// or another class makes equals() false, never an exception).
//
// Object keeps no state and takes no lock.
#pragma once

#include <iosfwd>

#include "lib/lang/Build.h"

namespace classlib {

class String;

class Object {
 public:
  Object() = default;
  Object(const Object&) = default;
  Object& operator=(const Object&) = default;
  virtual ~Object();

  // A new heap copy owned by the caller. Object itself: in the application
  // build a new plain Object; in the menu build it throws RuntimeException
  // (classes whose objects can be copied override it).
  virtual Object* clone() const;
  // Identity: true only for this very object; false for nullptr.
  virtual bool equals(const Object* other) const;
  // The address converted to int; overridden together with equals().
  virtual int hashCode() const;
  // The name of the dynamic class: a class at namespace scope gives its
  // plain name ("NullPointerException"), a nested class its encoded form
  // ("N8TextMenu13MenuExceptionE"). The library's own namespace is left out,
  // so its classes show as if they were declared at namespace scope.
  virtual String getClassName() const;
  // getClassName(), "@" and the address as a signed decimal int.
  virtual String toString() const;

 protected:
  // An address as the int the library shows for it (hash codes, text forms).
  static int addressValue(const void* address);
};

// Writes "null" for nullptr, else the object's toString() up to its first
// NUL byte; flushes the stream in every case.
std::ostream& operator<<(std::ostream& out, const Object* object);
std::ostream& operator<<(std::ostream& out, const Object& object);

}  // namespace classlib

// The text results above; String derives from Object.
#include "lib/lang/String.h"
