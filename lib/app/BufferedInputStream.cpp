/*
 * Serves reads from an InputBuffer and limits each refill to the smaller of the source's
 * available() and the buffer size, so the source is asked only for bytes it reports as ready.
 */
#include "lib/app/BufferedInputStream.h"

#include "lib/lang/Math.h"

namespace classlib {

BufferedInputStream::BufferedInputStream(InputStream* source, int size)
    : buffer_(source, size, "BufferedInputStream") {}

BufferedInputStream::~BufferedInputStream() = default;

int BufferedInputStream::available() { return buffer_.available(); }

void BufferedInputStream::close() { buffer_.source()->close(); }

void BufferedInputStream::refill() {
  const int ready = Math::min(buffer_.source()->available(), buffer_.size());
  if (ready > 0) buffer_.fill(ready);
}

int BufferedInputStream::read() {
  if (buffer_.count() <= 0) refill();
  return buffer_.count() <= 0 ? -1 : buffer_.take();
}

// Drains and refills until the length is met or a refill brings nothing; a length of 0 or less
// skips the loop and returns 0.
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
