/*
 * Streams received text through put() one byte at a time, with no state between bytes.
 */
#include "matrixapp/base/OutsideText.h"

void OutsideText::put(std::ostream& out, unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x7E) {
    out.put(static_cast<char>(byte));
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  // The high four bits pick the first digit and the low four the second: 0x0A gives \x0A.
  const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
  out.write(escaped, sizeof escaped);
}

std::ostream& operator<<(std::ostream& out, const OutsideText& text) {
  for (size_t i = 0; i < text.size_; ++i)
    OutsideText::put(out, static_cast<unsigned char>(text.bytes_[i]));
  return out;
}
