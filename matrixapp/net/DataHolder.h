// The bytes of one packet that arrived in several reads of a TCP
// connection. While its header is still incomplete the holder expects just
// the header; once the header tells the packet's size it is extended to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DataHolder {
 public:
  explicit DataHolder(size_t expectedSize);

  // Adds as many of `count` bytes as the packet still lacks and returns how
  // many it took; the rest belongs to whatever follows the packet.
  size_t addBytes(const uint8_t* bytes, size_t count);
  bool isComplete() const { return held_ == buffer_.size(); }
  // Expects `expectedSize` bytes in all from now on (not fewer than held).
  void extendTo(size_t expectedSize);

  const uint8_t* data() const { return buffer_.data(); }
  size_t expectedSize() const { return buffer_.size(); }
  size_t heldBytes() const { return held_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t held_ = 0;
};
