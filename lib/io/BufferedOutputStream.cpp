/*
 * Gathers bytes in a heap buffer and hands them on through flush(), which both forms of write()
 * call as soon as the buffer is full. position_ counts the bytes held and room_ those still free,
 * so together they equal size_ and must be changed together.
 */
#include "lib/io/BufferedOutputStream.h"

#include <cstring>

#include "lib/lang/Exception.h"
#include "lib/lang/Math.h"

namespace classlib {

BufferedOutputStream::BufferedOutputStream(OutputStream* target, int size)
    : target_(target), size_(size), room_(size) {
  if (target == nullptr) throw new NullPointerException("BufferedOutputStream<init>");
  if (size < 1) throw new IllegalArgumentException("BufferedOutputStream<init>");
  buffer_.reset(new uint8_t[size]);
}

BufferedOutputStream::~BufferedOutputStream() = default;

void BufferedOutputStream::close() {
  // A failed flush must not keep the target from being closed. Exceptions are thrown as pointers,
  // so the handler frees the one it drops.
  try {
    flush();
  } catch (IoException* e) {
    delete e;
  }
  target_->close();
}

void BufferedOutputStream::flush() {
  if (room_ < size_) {
    target_->write(buffer_.get(), size_ - room_);
    // Reset after the write has returned: if it throws, the bytes stay counted and a later flush()
    // sends them again.
    position_ = 0;
    room_ = size_;
  }
  target_->flush();
}

void BufferedOutputStream::write(const uint8_t* buffer, int length) {
  while (length > 0) {
    // With a size of 4 and an empty buffer, 10 bytes go in as 4, 4 and 2, with a flush after each
    // 4.
    const int count = Math::min(room_, length);
    std::memcpy(buffer_.get() + position_, buffer, static_cast<size_t>(count));
    buffer += count;
    position_ += count;
    room_ -= count;
    length -= count;
    if (room_ == 0) flush();
  }
}

void BufferedOutputStream::write(int byte) {
  buffer_[position_++] = static_cast<uint8_t>(byte);
  if (--room_ == 0) flush();
}

}  // namespace classlib
