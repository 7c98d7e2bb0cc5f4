// One replicated packet shared by the peers it was handed to. Each peer
// serialises it addressed from this unit to itself; the packet goes with
// the last shared_ptr that holds it.
//
// `mutex_` guards the packet, whose Uids each serialise rewrites.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/UidPacket.h"

class rPacket {
 public:
  enum Kind : uint8_t { EVERY_PEER = 0, SWITCHES_ONLY = 1 };

  rPacket(std::unique_ptr<UidPacket> packet, Kind kind);
  rPacket(const rPacket&) = delete;
  rPacket& operator=(const rPacket&) = delete;

  Kind kind() const { return kind_; }
  // The wire form with `source` and `destination` set, in a buffer sized
  // from the packet (long forms exceed 64 KiB); empty without a packet.
  std::vector<uint8_t> serialize(const Uid& source, const Uid& destination);

 private:
  std::mutex mutex_;
  std::unique_ptr<UidPacket> packet_;
  const Kind kind_;
};

using rPacketRef = std::shared_ptr<rPacket>;
