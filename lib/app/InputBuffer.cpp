#include "lib/app/InputBuffer.h"

#include <cstring>

#include "lib/Math.h"

namespace classlib {

InputBuffer::InputBuffer(int size) : bytes_(new uint8_t[size]), size_(size) {}

int InputBuffer::fill(InputStream* source, int wanted) {
  position_ = 0;
  count_ = 0;
  const int result = source->read(bytes_.get(), Math::min(wanted, size_));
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
