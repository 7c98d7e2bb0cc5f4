/*
 * Reads by moving a pointer through the borrowed array while a count of the remaining bytes
 * shrinks by the same amount. mark() saves that pair and reset() restores it; the constructor
 * saves the start, so reset() works without a mark. The public calls apart from close() go through
 * checkStatus(), which is what keeps the null pointer left by close() from being used.
 */
#include "lib/io/ByteArrayInputStream.h"

#include <cstring>

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"

namespace classlib {

ByteArrayInputStream::ByteArrayInputStream(const uint8_t* bytes, int length)
    : position_(bytes), markPosition_(bytes), remaining_(length), markRemaining_(length) {
  if (bytes == nullptr) throw new NullPointerException("ByteArrayInputStream<init>");
  if (length < 0) throw new IllegalArgumentException("ByteArrayInputStream<init>");
}

ByteArrayInputStream::~ByteArrayInputStream() { close(); }

void ByteArrayInputStream::checkStatus() const {
  if (closed_) throw new IoException("ByteArrayInputStream::checkStatus: stream closed");
}

int ByteArrayInputStream::available() {
  checkStatus();
  return remaining_;
}

void ByteArrayInputStream::close() {
  closed_ = true;
  position_ = nullptr;
  remaining_ = 0;
}

int ByteArrayInputStream::read() {
  checkStatus();
  if (remaining_ < 1) return -1;
  --remaining_;
  // The byte is unsigned, so 0xFF comes back as 255 and can't be confused with the -1 of the end.
  return *position_++;
}

int ByteArrayInputStream::read(uint8_t* buffer, int length) {
  checkStatus();
  // The end is tested before the length, so an exhausted stream gives -1 even when 0 bytes are
  // asked for.
  if (remaining_ < 1) return -1;
  // Asking for 8 with 1 left gives 1. A negative length gives 0, which also keeps it from becoming
  // a huge size_t in memcpy.
  const int count = Math::max(0, Math::min(length, remaining_));
  std::memcpy(buffer, position_, static_cast<size_t>(count));
  position_ += count;
  remaining_ -= count;
  return count;
}

int ByteArrayInputStream::skip(int n) {
  checkStatus();
  if (remaining_ < 1) return 0;
  // The lower bound of 0 means that a negative n can't move the stream backwards.
  const int count = Math::max(0, Math::min(n, remaining_));
  position_ += count;
  remaining_ -= count;
  return count;
}

void ByteArrayInputStream::mark(int readAheadLimit) {
  // Tested before the status, so a negative limit gets this exception on a closed stream too.
  if (readAheadLimit < 0) {
    throw new IllegalArgumentException("ByteArrayInputStream::mark: readAheadLimit < 0");
  }
  checkStatus();
  markPosition_ = position_;
  markRemaining_ = remaining_;
}

bool ByteArrayInputStream::markSupported() {
  checkStatus();
  return true;
}

void ByteArrayInputStream::reset() {
  checkStatus();
  position_ = markPosition_;
  remaining_ = markRemaining_;
}

}  // namespace classlib
