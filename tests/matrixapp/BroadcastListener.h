// A UDP socket on the unit's port 9737 beside the unit's own (both reuse
// the address, so both get the broadcasts): what the unit broadcasts to the
// management application.
#pragma once

#include <cstdint>
#include <vector>

namespace e2e {

class BroadcastListener {
 public:
  static constexpr uint16_t kUnitUdpPort = 9737;

  BroadcastListener();
  ~BroadcastListener();
  BroadcastListener(const BroadcastListener&) = delete;
  BroadcastListener& operator=(const BroadcastListener&) = delete;

  bool bound() const { return bound_; }
  // The next datagram within timeoutMs; empty when none came.
  std::vector<uint8_t> receive(int timeoutMs);

 private:
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace e2e
