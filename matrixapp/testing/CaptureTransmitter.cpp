/*
 * Stores transmissions and peer addresses under one mutex, so a test can inspect them while other
 * threads send. Readers get copies, which later sends or clear() leave unchanged.
 */
#include "matrixapp/testing/CaptureTransmitter.h"

#include "matrixapp/testing/WaitUntil.h"

bool CaptureTransmitter::queueBytes(PortNumber port, size_t size, const uint8_t* bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  // The bytes are copied, so the caller may reuse its buffer afterwards.
  sent_.push_back({port, Bytes(bytes, bytes + size)});
  return true;
}

bool CaptureTransmitter::peerAddress(const Uid& source, uint32_t& address) {
  std::lock_guard<std::mutex> hold(mutex_);
  auto it = peers_.find(source);
  // An unknown source leaves address untouched.
  if (it == peers_.end()) return false;
  address = it->second;
  return true;
}

void CaptureTransmitter::setPeerAddress(const Uid& source, uint32_t address) {
  std::lock_guard<std::mutex> hold(mutex_);
  peers_[source] = address;
}

std::vector<CaptureTransmitter::Sent> CaptureTransmitter::sent() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return sent_;
}

std::vector<Bytes> CaptureTransmitter::sentOn(PortNumber port) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<Bytes> out;
  for (const Sent& s : sent_) {
    if (s.port == port) out.push_back(s.bytes);
  }
  return out;
}

size_t CaptureTransmitter::count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return sent_.size();
}

void CaptureTransmitter::clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Peer addresses stay; count() starts again from zero.
  sent_.clear();
}

std::vector<CaptureTransmitter::Sent> CaptureTransmitter::waitFor(size_t wanted,
                                                                  int timeoutMs) const {
  // The lock is taken only inside each count() call, so senders can record between checks. After a
  // time-out the result may hold fewer than wanted.
  waitUntil([&] { return count() >= wanted; }, timeoutMs, 10);
  return sent();
}
