/*
 * Refills a byte buffer with one read of its source at a time and hands the bytes out in order:
 * fill() restarts position_ and count_, and each take() moves both by the bytes it gives.
 */
#include "lib/app/InputBuffer.h"

#include <cstring>

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"

namespace classlib {

InputBuffer::InputBuffer(InputStream* source, int size, const char* owner)
    : source_(source), size_(size) {
  if (source == nullptr) throw new NullPointerException(String(owner) + "<init>");
  if (size < 1) throw new IllegalArgumentException(String(owner) + "<init>");
  bytes_.reset(new uint8_t[size]);
}

int InputBuffer::fill(int wanted) {
  // Emptied before the read, so a read that throws leaves no stale bytes counted.
  position_ = 0;
  count_ = 0;
  const int result = source_->read(bytes_.get(), Math::min(wanted, size_));
  count_ = Math::max(result, 0);
  return result;
}

int InputBuffer::take() {
  --count_;
  return bytes_[position_++];
}

void InputBuffer::take(uint8_t* to, int length) {
  std::memcpy(to, bytes_.get() + position_, static_cast<size_t>(length));
  position_ += length;
  count_ -= length;
}

}  // namespace classlib
