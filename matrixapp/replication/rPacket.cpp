/*
 * Serialises a shared packet for one peer at a time; setting the Uids and writing the bytes happen
 * under one lock, so peers cannot mix addresses.
 */
#include "matrixapp/replication/rPacket.h"

rPacket::rPacket(std::unique_ptr<UidPacket> packet, Kind kind)
    : packet_(std::move(packet)), kind_(kind) {}

std::vector<uint8_t> rPacket::serialize(const Uid& source, const Uid& destination) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!packet_) return {};
  packet_->setUids(destination, source);
  return packet_->toBytes();
}
