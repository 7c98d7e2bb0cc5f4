// Paxon in the name: the application packet protocol.
// Cuts the byte stream of each TCP connection into packets and puts each on
// the receive queue with source port 121, stamping the connection's number
// into the source Uid (packet bytes 14 to 17) so a reply finds its way back.
//
// Packets are framed by the length in their header, in either form: short
// (length - 3 in byte 2) or long (length - 3 in bytes 0-1, 0xFF in byte 2,
// a long-form command in byte 3). TCP keeps no message boundaries, so a
// packet may come in pieces or several in one read: bytes are held until a
// whole packet is there, each packet is queued exactly once and in order,
// and a remainder waits for the next read. A connection holds at most one
// packet (65538 bytes).
//
// A header that cannot start a packet (shorter than the smallest packet of
// its form, or the long-form marker with a command that has no long form)
// means the peer has lost the framing: what the connection held is
// dropped, one line is written (at most one per DiagThrottle interval), and
// handle() tells the caller to close the connection.
//
// The TCP server's preparser queues each packet; the keep-alive frames the
// echoes on its own connection with one that hands each packet to a sink.
//
// Used by one thread alone (the TCP server's, a keep-alive run's): no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "matrixapp/net/DataHolder.h"
#include "matrixapp/net/DiagThrottle.h"

class ControllerQueue;

class PaxonNetPreparser {
 public:
  // Long-form packets all carry two Uids.
  static constexpr size_t kSmallestShortPacket = 4;
  static constexpr size_t kSmallestLongPacket = 20;

  // Takes each whole packet, as received, with its connection's number.
  using PacketSink = std::function<void(const uint8_t* bytes, size_t count, int connection)>;

  // Queues each packet, stamped with its connection's number.
  explicit PaxonNetPreparser(ControllerQueue& receiveQueue);
  explicit PaxonNetPreparser(PacketSink sink);

  // Takes one chunk read from connection `connection`. False when the
  // connection's stream cannot be framed any more: the caller closes it.
  [[nodiscard]] bool handle(const uint8_t* bytes, int count, int connection);
  // Drops the connection's partial packet, if any (the connection ended).
  void clear(int connection);
  bool hasPartialPacket(int connection) const { return holders_.count(connection) != 0; }

  // The whole size of the packet whose 4-byte header is `header`; 0 when
  // the header cannot start a packet.
  static size_t packetSize(const uint8_t* header);

 private:
  static constexpr size_t kLost = SIZE_MAX;

  // Each returns the bytes it took, or kLost when the framing is lost.
  size_t handleIntialBytes(const uint8_t* bytes, size_t count, int connection);
  size_t handlePartialPacket(const uint8_t* bytes, size_t count, int connection);
  void handleCompletePacket(const uint8_t* bytes, size_t count, int connection);
  static void queueStamped(ControllerQueue& queue, const uint8_t* bytes, size_t count,
                           int connection);
  void loseFraming(int connection);

  PacketSink sink_;
  std::map<int, std::unique_ptr<DataHolder>> holders_;
  DiagThrottle garbage_;
};
