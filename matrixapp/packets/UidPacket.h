// A packet addressed by Uid: destination at bytes 4..11, source at 12..19.
#pragma once

#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/Packet.h"

constexpr size_t kUidHeaderSize = 20;

class UidPacket : public Packet {
 public:
  const Uid& destination() const { return destination_; }
  const Uid& source() const { return source_; }

  // Reads both Uids from the 16 bytes at `wire`, of which `available` are
  // readable (missing bytes read as 0).
  void parseUids(const uint8_t* wire, size_t available);
  void byteizeUids(uint8_t* out) const;
  // The common start of a stream constructor: the header, then both Uids
  // from bytes 4..19 of the `size` (at least 4) received bytes.
  void parseHeaderAndUids(const uint8_t* bytes, size_t size);
  // The common start of byteize: the header, then both Uids at byte 4.
  void writeHeaderAndUids(uint8_t* out) const;
  // The source is this unit's own Uid.
  void setUids(const Uid& destination);
  void setUids(const Uid& destination, const Uid& source);

  // " Dest[..]" and " Src[..]" parts of a class print, as the mask selects.
  void printUids(std::ostream& out, uint32_t mask) const;

 protected:
  UidPacket() = default;
  UidPacket(uint8_t address, uint32_t type) : Packet(address, type) {}

 private:
  Uid destination_;
  Uid source_;
};
