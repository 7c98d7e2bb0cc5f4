/*
 * Fills a byte vector with a pattern or zeros and then writes the header over it, so the length
 * field follows from the requested size. The other functions lay out joined parts, Uids and names
 * as plain bytes.
 */
#include "matrixapp/testing/PacketBuilders.h"

#include <algorithm>

#include "matrixapp/base/WideName.h"

Bytes shortPacket(size_t size, uint8_t command) {
  Bytes p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i);
  p[0] = p[1] = 0x60;
  p[2] = static_cast<uint8_t>(size - 3);
  p[3] = command;
  return p;
}

Bytes longPacket(size_t size, uint8_t command) {
  Bytes p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7);
  // High byte first: a size of 300 gives 297, stored as 01 29.
  p[0] = static_cast<uint8_t>((size - 3) >> 8);
  p[1] = static_cast<uint8_t>(size - 3);
  p[2] = 0xFF;
  p[3] = command;
  return p;
}

Bytes uidPacket(uint8_t command, const Uid& destination, const Uid& source, size_t size) {
  // At least 20 bytes are allocated so that both 8-byte Uids fit while they are written; the final
  // resize cuts a shorter packet.
  Bytes bytes(std::max<size_t>(size, 20), 0);
  bytes[0] = bytes[1] = 0x60;
  bytes[2] = static_cast<uint8_t>(size - 3);
  bytes[3] = command;
  destination.toBytes(&bytes[4]);
  source.toBytes(&bytes[12]);
  bytes.resize(size);
  return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes uidBytes(const Uid& uid) { return Bytes(uid.data(), uid.data() + Uid::kSize); }

Bytes nameBytes(const char* text) {
  Bytes wire(2 * WideName::kMaxChars, 0);
  for (size_t i = 0; i < WideName::kMaxChars && text[i] != 0; ++i)
    wire[2 * i + 1] = static_cast<uint8_t>(text[i]);
  return wire;
}
