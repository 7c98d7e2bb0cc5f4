/*
 * Turns the chunks read from each connection into whole packets and passes them to the sink.
 * handle() walks through a chunk, giving the next stretch to handlePartialPacket when the
 * connection has a holder and to handleIntialBytes otherwise, until the chunk is used up or the
 * framing is lost. A holder exists just while a packet is incomplete, so holders_ is all that is
 * remembered of a connection between reads.
 */
#include "matrixapp/net/PaxonNetPreparser.h"

#include <cstring>
#include <iomanip>
#include <utility>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/sync/ControllerQueue.h"

namespace {

constexpr size_t kConnectionOffset = 14;  // bytes 2..5 of the source Uid

void traceEthernet(const char* text) { DIAG_IF(ETHERNET) << text; }

}  // namespace

// The sink keeps a reference to the queue, so the queue must outlive the preparser.
PaxonNetPreparser::PaxonNetPreparser(ControllerQueue& receiveQueue)
    : sink_([&receiveQueue](const uint8_t* bytes, size_t count, int connection) {
        queueStamped(receiveQueue, bytes, count, connection);
      }) {}

PaxonNetPreparser::PaxonNetPreparser(PacketSink sink) : sink_(std::move(sink)) {}

// Needs four readable bytes. A long header 02 55 FF gives 0x255 + 3 = 600 bytes; a short one with
// 0x12 in byte 2 gives 18 + 3 = 21.
size_t PaxonNetPreparser::packetSize(const uint8_t* header) {
  if (header[2] == kLongFormMarker) {
    if (!isNetPacketType(header[kCommandByte])) return 0;
    const size_t size = ((size_t{header[0]} << 8) | header[1]) + 3;
    return size < kSmallestLongPacket ? 0 : size;
  }
  const size_t size = size_t{header[2]} + 3;
  return size < kSmallestShortPacket ? 0 : size;
}

bool PaxonNetPreparser::handle(const uint8_t* bytes, int count, int connection) {
  if (bytes == nullptr || count <= 0 || connection < 0) {
    DIAG_IF(CRITICAL_ERRORS) << " PaxonNetPreparser::handle - Invalid args";
    // Bad arguments say nothing about the stream, and false would make the caller close the
    // connection.
    return true;
  }
  size_t left = static_cast<size_t>(count);
  while (left > 0) {
    const size_t used = holders_.count(connection) ? handlePartialPacket(bytes, left, connection)
                                                   : handleIntialBytes(bytes, left, connection);
    // Must be tested before the arithmetic below, since kLost is SIZE_MAX and not a byte count.
    if (used == kLost) return false;
    bytes += used;
    left -= used;
  }
  return true;
}

// A packet whole in the chunk is queued straight from it; the start of one
// is held.
size_t PaxonNetPreparser::handleIntialBytes(const uint8_t* bytes, size_t count, int connection) {
  size_t size = kHeaderSize;
  if (count >= kHeaderSize) {
    size = packetSize(bytes);
    if (size == 0) {
      loseFraming(connection);
      return kLost;
    }
    if (size <= count) {
      handleCompletePacket(bytes, size, connection);
      return size;
    }
  }
  traceEthernet("PaxonNetPreparser::handleIntialBytes");
  // On both ways here size is greater than count, so the holder takes the whole chunk and
  // returning count is exact.
  auto holder = std::make_unique<DataHolder>(size);
  holder->addBytes(bytes, count);
  holders_[connection] = std::move(holder);
  return count;
}

// A holder that completes its header learns the packet's size from it.
size_t PaxonNetPreparser::handlePartialPacket(const uint8_t* bytes, size_t count, int connection) {
  auto it = holders_.find(connection);
  traceEthernet("PaxonNetPreparser::handlePartialPacket - DataHolder found");
  DataHolder& holder = *it->second;
  const size_t taken = holder.addBytes(bytes, count);
  if (!holder.isComplete()) return taken;
  const size_t size = packetSize(holder.data());
  if (size == 0) {
    loseFraming(connection);
    return kLost;
  }
  // A holder that has only the header of a 21-byte packet grows from 4 to 21 here; a 4-byte packet
  // is already whole and goes on below.
  if (size > holder.expectedSize()) {
    holder.extendTo(size);
    return taken;
  }
  traceEthernet("DataHolder::addByte - packet complete");
  // The sink reads the holder's own buffer, so the holder may be erased only afterwards.
  handleCompletePacket(holder.data(), holder.expectedSize(), connection);
  holders_.erase(it);
  return taken;
}

void PaxonNetPreparser::handleCompletePacket(const uint8_t* bytes, size_t count, int connection) {
  traceEthernet("PaxonNetPreparser::handleCompletePacket");
  sink_(bytes, count, connection);
}

void PaxonNetPreparser::queueStamped(ControllerQueue& queue, const uint8_t* bytes, size_t count,
                                     int connection) {
  auto message = std::make_unique<QueuedMessage>(bytes, static_cast<int32_t>(count), kTcpPort);
  // The number fills bytes 14 to 17, so a packet under 18 bytes is queued without it.
  if (count >= kConnectionOffset + 4) {
    uint8_t* copy = message->bytes.get();
    uint32_t number = static_cast<uint32_t>(connection);
    copy[kConnectionOffset] = static_cast<uint8_t>(number >> 24);
    copy[kConnectionOffset + 1] = static_cast<uint8_t>(number >> 16);
    copy[kConnectionOffset + 2] = static_cast<uint8_t>(number >> 8);
    copy[kConnectionOffset + 3] = static_cast<uint8_t>(number);
  }
  if (!queue.put(std::move(message)))
    DIAG_IF(CRITICAL_ERRORS)
        << "PaxonNetPreparser::handleCompletePacket - Failed to Queue TCP packet";
}

void PaxonNetPreparser::loseFraming(int connection) {
  holders_.erase(connection);
  uint64_t times = 0;
  // The switch is tested first, so occurrences while the diagnostic is off are not counted.
  if (Debug::on(CRITICAL_ERRORS) && garbage_.due(DiagThrottle::Clock::now(), times))
    Diag() << "PaxonNetPreparser::handle - Bytes that start no packet on connection " << std::hex
           << connection << ", closing it" << DiagThrottle::timesText(times);
}

void PaxonNetPreparser::clear(int connection) {
  if (holders_.erase(connection) != 0)
    traceEthernet("PaxonNetPreparser::clear - Removing associated DataHolder");
}
