#include "matrixapp/net/PaxonNetPreparser.h"

#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PacketFormat.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/sync/ControllerQueue.h"

namespace {

constexpr size_t kConnectionOffset = 14;  // bytes 2..5 of the source Uid

void traceEthernet(const char* text) {
  if (Debug::on(ETHERNET)) Diag() << text;
}

}  // namespace

PaxonNetPreparser::PaxonNetPreparser(ControllerQueue& receiveQueue) : queue_(receiveQueue) {}

bool PaxonNetPreparser::isLongFormStart(const uint8_t* bytes, size_t count, size_t& announcedSize) {
  if (count < 4 || bytes[2] != 0xFF || !isNetPacketType(bytes[3])) return false;
  announcedSize = ((size_t{bytes[0]} << 8) | bytes[1]) + 3;
  return true;
}

void PaxonNetPreparser::handle(const uint8_t* bytes, int count, int connection) {
  if (bytes == nullptr || count <= 0 || connection < 0) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << " PaxonNetPreparser::handle - Invalid args";
    return;
  }
  size_t left = static_cast<size_t>(count);
  // A long-form packet may end inside the chunk; what follows it is the
  // start of the next packet and goes round again.
  while (left > 0) {
    size_t used = left;
    size_t announced = 0;
    if (holders_.count(connection)) {
      used = handlePartialPacket(bytes, left, connection);
    } else if (isLongFormStart(bytes, left, announced) && announced != left) {
      used = handleIntialBytes(bytes, left, announced, connection);
    } else {
      handleCompletePacket(bytes, left, connection);
    }
    bytes += used;
    left -= used;
  }
}

size_t PaxonNetPreparser::handleIntialBytes(const uint8_t* bytes, size_t count, size_t announced,
                                            int connection) {
  if (announced < count) {
    handleCompletePacket(bytes, announced, connection);
    return announced;
  }
  traceEthernet("PaxonNetPreparser::handleIntialBytes");
  auto holder = std::make_unique<DataHolder>(announced);
  holder->addBytes(bytes, count);
  holders_[connection] = std::move(holder);
  return count;
}

size_t PaxonNetPreparser::handlePartialPacket(const uint8_t* bytes, size_t count, int connection) {
  auto it = holders_.find(connection);
  if (it == holders_.end()) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "PaxonNetPreparser::handlePartialPacket - No DataHolder found";
    return count;
  }
  traceEthernet("PaxonNetPreparser::handlePartialPacket - DataHolder found");
  DataHolder& holder = *it->second;
  size_t taken = holder.addBytes(bytes, count);
  if (holder.isComplete()) {
    traceEthernet("DataHolder::addByte - packet complete");
    handleCompletePacket(holder.data(), holder.expectedSize(), connection);
    holders_.erase(it);
  }
  return taken;
}

void PaxonNetPreparser::handleCompletePacket(const uint8_t* bytes, size_t count, int connection) {
  traceEthernet("PaxonNetPreparser::handleCompletePacket");
  auto message = std::make_unique<QueuedMessage>(bytes, static_cast<int32_t>(count), kTcpPort);
  if (count >= kConnectionOffset + 4) {
    uint8_t* copy = message->bytes.get();
    uint32_t number = static_cast<uint32_t>(connection);
    copy[kConnectionOffset] = static_cast<uint8_t>(number >> 24);
    copy[kConnectionOffset + 1] = static_cast<uint8_t>(number >> 16);
    copy[kConnectionOffset + 2] = static_cast<uint8_t>(number >> 8);
    copy[kConnectionOffset + 3] = static_cast<uint8_t>(number);
  }
  if (!queue_.put(std::move(message)) && Debug::on(CRITICAL_ERRORS))
    Diag() << "PaxonNetPreparser::handleCompletePacket - Failed to Queue TCP packet";
}

void PaxonNetPreparser::clear(int connection) {
  if (holders_.erase(connection) != 0)
    traceEthernet("PaxonNetPreparser::clear - Removing associated DataHolder");
}
