// Where text is written: the base of the character writers. A character is
// one byte; there is no encoding step. Subclasses supply close(), flush()
// and the array write; the other write forms throw RuntimeException
// "Writer::write: unsupported operation" unless overridden.
#pragma once

#include "lib/lang/Object.h"

namespace classlib {

class Writer : public Object {
 public:
  ~Writer() override;

  virtual void close() = 0;
  virtual void flush() = 0;
  // The `length` characters at buffer + offset.
  virtual void write(const char* buffer, int offset, int length) = 0;
  // The low 8 bits of `c`.
  virtual void write(int c);
  virtual void write(const char* buffer, int length);
  virtual void write(const String& text);
  // The `length` characters of `text` from `offset`.
  virtual void write(const String& text, int offset, int length);
};

}  // namespace classlib
