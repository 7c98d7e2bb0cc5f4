// The exceptions of the class library, from Exception down. Every failure
// in the library is reported by throwing one of them, and the programs
// throw the same classes from their own code:
//
//   throw new IoException("File::exists");      // heap object, by pointer
//   ...
//   catch (IoException* e) { ...; delete e; }   // the catcher owns it
//
// A catcher that rethrows passes the ownership on. A message names the
// class and operation ("Thread::start"), optionally followed by ": " and a
// reason or by ": name=" and a value.
//
// The root of the tree owns the message. In the application build the root
// is Throwable (lib/app/Throwable.h), with Exception and Error below it; in
// the menu build there is no Throwable and no Error, and Exception is the
// root. No class below the root adds state or virtual operations.
#pragma once

#include <utility>

#include "lib/lang/Object.h"
#if CLASSLIB_APP
#include "lib/app/Throwable.h"
#endif

namespace classlib {

#if CLASSLIB_APP
// Conditions a caller may handle.
class Exception : public Throwable {
 public:
  Exception() = default;
  explicit Exception(String message) : Throwable(std::move(message)) {}
};
#else
// Conditions a caller may handle; the root of the tree in this build.
class Exception : public Object {
 public:
  Exception() = default;
  explicit Exception(String message);
  ~Exception() override;

  String getMessage() const { return message_; }
  // The class name, then " {}" for an empty message, else " {" + message + "}".
  String toString() const override;

 private:
  String message_;
};
#endif

// Base of the library's failures; thrown itself for unsupported operations
// ("Class::operation: unsupported operation") and failed system calls.
class RuntimeException : public Exception {
 public:
  RuntimeException() = default;
  explicit RuntimeException(String message) : Exception(std::move(message)) {}
};

// A blocked queue operation was woken without its condition being met.
class InterruptedException : public Exception {
 public:
  explicit InterruptedException(String message) : Exception(std::move(message)) {}
};

class IllegalArgumentException : public RuntimeException {
 public:
  explicit IllegalArgumentException(String message) : RuntimeException(std::move(message)) {}
};

// Text that is not a number in the radix.
class NumberFormatException : public IllegalArgumentException {
 public:
  explicit NumberFormatException(String message) : IllegalArgumentException(std::move(message)) {}
};

// A call in the wrong state.
class IllegalStateException : public RuntimeException {
 public:
  explicit IllegalStateException(String message) : RuntimeException(std::move(message)) {}
};

// A thread operation in the wrong thread state.
class IllegalThreadStateException : public RuntimeException {
 public:
  explicit IllegalThreadStateException(String message) : RuntimeException(std::move(message)) {}
};

// An index outside a list or table.
class IndexOutOfBoundsException : public RuntimeException {
 public:
  explicit IndexOutOfBoundsException(String message) : RuntimeException(std::move(message)) {}
};

// An index, offset or count outside a String.
class StringIndexOutOfBoundsException : public IndexOutOfBoundsException {
 public:
  explicit StringIndexOutOfBoundsException(String message)
      : IndexOutOfBoundsException(std::move(message)) {}
};

// No (further) element.
class NoSuchElementException : public RuntimeException {
 public:
  explicit NoSuchElementException(String message) : RuntimeException(std::move(message)) {}
};

// A required object or text is absent.
class NullPointerException : public RuntimeException {
 public:
  explicit NullPointerException(String message) : RuntimeException(std::move(message)) {}
};

// The operating system denied permission.
class SecurityException : public RuntimeException {
 public:
  explicit SecurityException(String message) : RuntimeException(std::move(message)) {}
};

// An input or output failure.
class IoException : public RuntimeException {
 public:
  IoException() = default;
  explicit IoException(String message) : RuntimeException(std::move(message)) {}
};

// The end of a stream inside a read that needs more bytes.
class EofException : public IoException {
 public:
  explicit EofException(String message) : IoException(std::move(message)) {}
};

// A time-out of a blocking read, write or wait.
class InterruptedIoException : public IoException {
 public:
  explicit InterruptedIoException(String message) : IoException(std::move(message)) {}
};

}  // namespace classlib
