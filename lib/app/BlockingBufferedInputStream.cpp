/*
 * Passes reads through an InputBuffer that asks the source for a whole buffer once it is empty.
 * Bytes already held are handed out first, without topping up.
 */
#include "lib/app/BlockingBufferedInputStream.h"

#include "lib/lang/Math.h"

namespace classlib {

BlockingBufferedInputStream::BlockingBufferedInputStream(InputStream* source, int size)
    : buffer_(source, size, "BlockingBufferedInputStream") {}

BlockingBufferedInputStream::~BlockingBufferedInputStream() = default;

int BlockingBufferedInputStream::available() { return buffer_.available(); }

void BlockingBufferedInputStream::close() { buffer_.source()->close(); }

int BlockingBufferedInputStream::read() {
  if (buffer_.count() <= 0) buffer_.fill(buffer_.size());
  return buffer_.count() <= 0 ? -1 : buffer_.take();
}

int BlockingBufferedInputStream::read(uint8_t* buffer, int length) {
  if (length < 1) return 0;
  if (buffer_.count() <= 0) {
    const int got = buffer_.fill(buffer_.size());
    // The end of the source's input: nothing to hand out.
    if (got <= 0) return got < 0 ? -1 : 0;
  }
  // A short count is normal: with 3 bytes buffered and 5 asked for, 3 are returned, since a second
  // fill could block.
  const int count = Math::min(buffer_.count(), length);
  buffer_.take(buffer, count);
  return count;
}

}  // namespace classlib
