/*
 * Copies written bytes to a moving pointer in the caller's array and counts down the room left;
 * the pointer and the count must move together. Each write tests its limits before touching the
 * array, so a refused one changes nothing. Calls other than close() first pass checkStatus().
 */
#include "lib/io/ByteArrayOutputStream.h"

#include <cstring>

#include "lib/lang/Exception.h"

namespace classlib {

ByteArrayOutputStream::ByteArrayOutputStream(uint8_t* bytes, int capacity)
    : start_(bytes), position_(bytes), capacity_(capacity), room_(capacity) {
  if (bytes == nullptr) throw new NullPointerException("ByteArrayOutputStream<init>");
  if (capacity < 0) throw new IllegalArgumentException("ByteArrayOutputStream<init>");
}

ByteArrayOutputStream::~ByteArrayOutputStream() { close(); }

void ByteArrayOutputStream::checkStatus() const {
  if (closed_) throw new IoException("ByteArrayOutputStream::checkStatus: stream closed");
}

void ByteArrayOutputStream::close() { closed_ = true; }

void ByteArrayOutputStream::flush() { checkStatus(); }

void ByteArrayOutputStream::write(const uint8_t* buffer, int length) {
  checkStatus();
  if (length < 0) throw new IllegalArgumentException("ByteArrayOutputStream::write");
  // Returns before the room test and the copy, so an empty write succeeds on a full array and does
  // not look at the buffer.
  if (length == 0) return;
  // With 3 bytes of room a length of 4 is refused as a whole; no part of it is stored.
  if (length > room_) throw new IoException("ByteArrayOutputStream::write");
  std::memcpy(position_, buffer, static_cast<size_t>(length));
  position_ += length;
  room_ -= length;
}

void ByteArrayOutputStream::write(int byte) {
  checkStatus();
  if (room_ < 1) throw new IoException("ByteArrayOutputStream::write");
  *position_++ = static_cast<uint8_t>(byte);
  --room_;
}

int ByteArrayOutputStream::size() {
  checkStatus();
  return capacity_ - room_;
}

void ByteArrayOutputStream::reset() {
  checkStatus();
  // Only the pointer and the count go back; the old bytes stay in the array until they are
  // overwritten.
  position_ = start_;
  room_ = capacity_;
}

}  // namespace classlib
