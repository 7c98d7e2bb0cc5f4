/*
 * Holds a stop request in the count of a non-blocking eventfd, and turns waits in unit time into
 * real poll() time-outs.
 */
#include "matrixapp/sync/StopSignal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/Env.h"

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

StopSignal::~StopSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void StopSignal::raise() {
  uint64_t one = 1;
  if (::write(fd_, &one, sizeof one) < 0) {
    // Already at its maximum count: still raised.
  }
}

void StopSignal::reset() {
  uint64_t count = 0;
  // One read takes the whole count, so several raises are cleared together.
  if (::read(fd_, &count, sizeof count) < 0) {
    // Not raised: nothing to clear.
  }
}

bool StopSignal::raised() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

int realPollTimeout(long unitMs) {
  if (unitMs < 0) return -1;
  uint64_t micros = platform::env().realMicros(static_cast<uint64_t>(unitMs));
  // Rounded up, so a short wait does not become a zero time-out: 100 microseconds give (100 + 999)
  // / 1000 = 1.
  return static_cast<int>((micros + 999) / 1000);
}

bool waitWritableUntil(int fd, uint64_t deadlineUnitMs) {
  uint64_t now = platform::env().nowMs();
  if (now >= deadlineUnitMs) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, realPollTimeout(static_cast<long>(deadlineUnitMs - now))) != 0;
}
