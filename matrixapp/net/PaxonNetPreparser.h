// Paxon in the name: the application packet protocol.
// Cuts the byte stream of each TCP connection into packets and puts each on
// the receive queue with source port 121, stamping the connection's number
// into the source Uid (packet bytes 14 to 17) so a reply finds its way back.
// Only long-form packets (length in bytes 0-1, 0xFF in byte 2) can span
// reads; any other chunk is taken as one packet, as the peers send them.
// Used by the TCP server thread alone: no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "matrixapp/net/DataHolder.h"

class ControllerQueue;

class PaxonNetPreparser {
 public:
  explicit PaxonNetPreparser(ControllerQueue& receiveQueue);

  // Takes one chunk read from connection `connection`.
  void handle(const uint8_t* bytes, int count, int connection);
  // Drops the connection's partial packet, if any (the connection ended).
  void clear(int connection);
  bool hasPartialPacket(int connection) const { return holders_.count(connection) != 0; }

  // Whether `bytes` starts a long-form packet; its announced total size.
  static bool isLongFormStart(const uint8_t* bytes, size_t count, size_t& announcedSize);

 private:
  size_t handleIntialBytes(const uint8_t* bytes, size_t count, size_t announced, int connection);
  size_t handlePartialPacket(const uint8_t* bytes, size_t count, int connection);
  void handleCompletePacket(const uint8_t* bytes, size_t count, int connection);

  ControllerQueue& queue_;
  std::map<int, std::unique_ptr<DataHolder>> holders_;
};
