#include "lib/app/BlockingBufferedInputStream.h"

#include "lib/Exception.h"
#include "lib/Math.h"

namespace classlib {
namespace {
// The buffer size, checked before the buffer is made.
int checkedBlockingSize(InputStream* source, int size) {
  if (source == nullptr) throw new NullPointerException("BlockingBufferedInputStream<init>");
  if (size < 1) throw new IllegalArgumentException("BlockingBufferedInputStream<init>");
  return size;
}
}  // namespace

BlockingBufferedInputStream::BlockingBufferedInputStream(InputStream* source, int size)
    : source_(source), buffer_(checkedBlockingSize(source, size)) {}

BlockingBufferedInputStream::~BlockingBufferedInputStream() = default;

int BlockingBufferedInputStream::available() { return source_->available() + buffer_.count(); }

void BlockingBufferedInputStream::close() { source_->close(); }

int BlockingBufferedInputStream::read() {
  if (buffer_.count() <= 0) buffer_.fill(source_, buffer_.size());
  return buffer_.count() <= 0 ? -1 : buffer_.take();
}

int BlockingBufferedInputStream::read(uint8_t* buffer, int length) {
  if (length < 1) return 0;
  if (buffer_.count() <= 0) {
    const int got = buffer_.fill(source_, buffer_.size());
    // The end of the source's input: nothing to hand out.
    if (got <= 0) return got < 0 ? -1 : 0;
  }
  const int count = Math::min(buffer_.count(), length);
  buffer_.take(buffer, count);
  return count;
}

}  // namespace classlib
