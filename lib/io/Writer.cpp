/*
 * Gives the optional write forms of Writer a shared default: each calls one helper that throws a
 * heap-allocated RuntimeException, which the catcher must delete.
 */
#include "lib/io/Writer.h"

#include "lib/lang/Exception.h"

namespace classlib {
namespace {
[[noreturn]] void unsupportedWrite() {
  throw new RuntimeException("Writer::write: unsupported operation");
}
}  // namespace

Writer::~Writer() = default;

void Writer::write(int) { unsupportedWrite(); }

void Writer::write(const char*, int) { unsupportedWrite(); }

void Writer::write(const String&) { unsupportedWrite(); }

void Writer::write(const String&, int, int) { unsupportedWrite(); }

}  // namespace classlib
