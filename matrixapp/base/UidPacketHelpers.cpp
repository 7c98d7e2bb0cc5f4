/*
 * Splits and joins the 16-byte pair; the source is read only when more than 8 bytes are available.
 */
#include "matrixapp/base/UidPacketHelpers.h"

void parseUids(const uint8_t* wire, size_t available, Uid& destination, Uid& source) {
  destination = Uid(wire, available);
  source = available > Uid::kSize ? Uid(wire + Uid::kSize, available - Uid::kSize) : Uid();
}

void byteizeUids(const Uid& destination, const Uid& source, uint8_t* out) {
  destination.toBytes(out);
  source.toBytes(out + Uid::kSize);
}
