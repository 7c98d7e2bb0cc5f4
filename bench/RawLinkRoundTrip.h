// The reference for the link benchmarks: the raw round trip of one frame
// over a simulated data link (the unit writes it, the peer reads it and
// answers one of the same size, the unit reads that), without any protocol.
// Build the platform::TestUnit first and plug the peer into `device`.
#pragma once

#include <fcntl.h>
#include <time.h>

#include <chrono>
#include <string>

#include "platform/DeviceRequests.h"
#include "platform/TestUnit.h"

namespace bench {

struct Cost {
  double wallUs = 0;
  double cpuUs = 0;  // of the whole process
};

inline double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `work` and divides its wall and process CPU time by `count`.
template <class Work>
Cost measure(int count, Work work) {
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = processCpuSeconds();
  work();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return {wall * 1e6 / count, (processCpuSeconds() - cpu0) * 1e6 / count};
}

// Reads (bounded) until `count` bytes came from `read`.
template <class Read>
void readFully(size_t count, Read read) {
  size_t got = 0;
  for (int reads = 0; got < count && reads < 10; ++reads) {
    const ssize_t n = read();
    if (n > 0) got += static_cast<size_t>(n);
  }
}

// Cost of one round trip of a `frameSize`-byte frame, over `roundTrips`.
inline Cost rawLinkRoundTrip(const std::string& device, platform::LinkPeer& peer, size_t frameSize,
                             int roundTrips) {
  using platform::env;
  const int fd = env().open(device.c_str(), O_RDWR);
  int timeout = 1000;
  env().ioctl(fd, platform::req::kLinkSetReadTimeout, &timeout);
  const std::string frame(frameSize, '\x55');
  char buffer[512];
  const Cost cost = measure(roundTrips, [&] {
    for (int i = 0; i < roundTrips; ++i) {
      env().write(fd, frame.data(), frame.size());
      readFully(frame.size(), [&] { return peer.receive(buffer, sizeof buffer, 1000); });
      peer.send(frame);
      readFully(frame.size(), [&] { return env().read(fd, buffer, sizeof buffer); });
    }
  });
  env().close(fd);
  return cost;
}

}  // namespace bench
