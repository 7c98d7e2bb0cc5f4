/*
 * Fills one buffer from successive reads; held_ never exceeds the buffer's size, so the
 * subtraction in addBytes cannot wrap below zero.
 */
#include "matrixapp/net/DataHolder.h"

#include <algorithm>
#include <cstring>

DataHolder::DataHolder(size_t expectedSize) : buffer_(expectedSize, 0) {}

size_t DataHolder::addBytes(const uint8_t* bytes, size_t count) {
  size_t taken = std::min(count, buffer_.size() - held_);
  std::memcpy(buffer_.data() + held_, bytes, taken);
  held_ += taken;
  return taken;
}

void DataHolder::extendTo(size_t expectedSize) { buffer_.resize(std::max(expectedSize, held_), 0); }
