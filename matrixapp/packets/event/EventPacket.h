// Base of the event packets (0x90 to 0x96): a UidPacket whose byte 20 is
// its event type. Each class adds its own fields after it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class EventPacket : public UidPacket {
 public:
  static constexpr size_t kTypeOffset = 20;

  uint32_t eventType() const { return eventType_; }
  size_t getSize() const override { return size_; }

 protected:
  // From the unit's own Uid to `destination`: a packet of `size` bytes.
  EventPacket(uint8_t command, size_t size, const Uid& destination, uint32_t eventType);
  // From `size` (at least 4) received bytes: the header, both Uids and the
  // type; the packet keeps the class's `classSize`.
  EventPacket(const uint8_t* bytes, size_t size, size_t classSize);

  // The header, both Uids and the type: the first 21 bytes of byteize.
  void writeEventStart(uint8_t* out) const;
  // The class's prefix, header and Uids as `mask` selects; false (nothing
  // written) for mask 0.
  bool printEventStart(std::ostream& out, uint32_t mask, const char* prefix) const;
  void setSize(size_t size) { size_ = size; }

 private:
  uint32_t eventType_ = 0;
  size_t size_ = 0;
};
