// Test helpers: route packets as the wire carries them, built byte by byte
// (60 60 length command, destination, source, fields).
#pragma once

#include <cstdint>
#include <initializer_list>

#include "matrixapp/testing/PacketBuilders.h"

// `fields` followed by the 8 bytes of each Uid of `uids`.
inline Bytes fieldsWithUids(Bytes fields, std::initializer_list<Uid> uids) {
  for (const Uid& uid : uids) fields.insert(fields.end(), uid.data(), uid.data() + Uid::kSize);
  return fields;
}

inline Bytes routePacket(uint8_t command, const Uid& destination, const Uid& source,
                         const Bytes& fields = {}) {
  Bytes packet = uidPacket(command, destination, source, 20);
  packet.insert(packet.end(), fields.begin(), fields.end());
  packet[2] = static_cast<uint8_t>(packet.size() - 3);
  return packet;
}
