/*
 * Reads and writes what the event packets share, the header, both Uids and the type byte, so
 * derived classes handle only the bytes from 21 on.
 */
#include "matrixapp/packets/event/EventPacket.h"

EventPacket::EventPacket(uint8_t command, size_t size, const Uid& destination, uint32_t eventType)
    : UidPacket(kApplicationAddress, command), eventType_(eventType), size_(size) {
  setLength(size);
  setUids(destination);
}

// A cut packet still reports its class's full size unless the derived constructor calls setSize.
EventPacket::EventPacket(const uint8_t* bytes, size_t size, size_t classSize)
    : eventType_(receivedByte(bytes, size, kTypeOffset)), size_(classSize) {
  parseHeaderAndUids(bytes, size);
}

void EventPacket::writeEventStart(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kTypeOffset] = static_cast<uint8_t>(eventType_);
}

bool EventPacket::printEventStart(std::ostream& out, uint32_t mask, const char* prefix) const {
  if (!printPrefix(out, mask, prefix)) return false;
  printUids(out, mask);
  return true;
}
