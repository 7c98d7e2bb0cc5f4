#include "lib/app/BufferedInputStream.h"

#include "lib/Exception.h"
#include "lib/Math.h"

namespace classlib {
namespace {
// The buffer size, checked before the buffer is made.
int checkedBufferedSize(InputStream* source, int size) {
  if (source == nullptr) throw new NullPointerException("BufferedInputStream<init>");
  if (size < 1) throw new IllegalArgumentException("BufferedInputStream<init>");
  return size;
}
}  // namespace

BufferedInputStream::BufferedInputStream(InputStream* source, int size)
    : source_(source), buffer_(checkedBufferedSize(source, size)) {}

BufferedInputStream::~BufferedInputStream() = default;

int BufferedInputStream::available() { return source_->available() + buffer_.count(); }

void BufferedInputStream::close() { source_->close(); }

void BufferedInputStream::refill() {
  const int ready = Math::min(source_->available(), buffer_.size());
  if (ready > 0) {
    buffer_.fill(source_, ready);
  }
}

int BufferedInputStream::read() {
  if (buffer_.count() <= 0) refill();
  return buffer_.count() <= 0 ? -1 : buffer_.take();
}

int BufferedInputStream::read(uint8_t* buffer, int length) {
  int total = 0;
  while (length >= 1) {
    if (buffer_.count() >= length) {
      buffer_.take(buffer, length);
      return total + length;
    }
    const int buffered = buffer_.count();
    buffer_.take(buffer, buffered);
    total += buffered;
    buffer += buffered;
    length -= buffered;
    refill();
    if (buffer_.count() < 1) return total;
  }
  return total;
}

}  // namespace classlib
