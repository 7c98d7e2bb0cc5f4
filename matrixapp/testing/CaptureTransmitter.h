// Test helper: a transmitter that records every transmission in order, from
// any thread, instead of sending it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/testing/PacketBuilders.h"

class CaptureTransmitter : public Transmitter {
 public:
  struct Sent {
    PortNumber port;
    Bytes bytes;
  };

  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override;
  // The addresses set with setPeerAddress.
  bool peerAddress(const Uid& source, uint32_t& address) override;
  // Packets whose source Uid is `source` came over TCP from `address`.
  void setPeerAddress(const Uid& source, uint32_t address);

  std::vector<Sent> sent() const;
  // What went to `port`, in order.
  std::vector<Bytes> sentOn(PortNumber port) const;
  size_t count() const;
  void clear();
  // Waits (at most `timeoutMs`) until `count` transmissions were recorded;
  // what was recorded by then.
  std::vector<Sent> waitFor(size_t count, int timeoutMs = 10000) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Sent> sent_;
  std::map<Uid, uint32_t> peers_;
};
