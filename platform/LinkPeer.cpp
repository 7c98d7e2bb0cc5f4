/*
 * Connects to a unit's Unix socket and moves bytes over it. The descriptor is the whole state,
 * with -1 meaning unplugged; plug() creates a connected peer, and moves, unplug() and receive() on
 * a lost link take the descriptor out again. Swapping in -1 atomically leaves one owner to close
 * it.
 */
#include "platform/LinkPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ScaledClock.h"
#include "platform/UnixSocketPath.h"

namespace platform {

LinkPeer::~LinkPeer() { unplug(); }

LinkPeer::LinkPeer(LinkPeer&& other) noexcept : fd_(other.fd_.exchange(-1)) {}

LinkPeer& LinkPeer::operator=(LinkPeer&& other) noexcept {
  if (this != &other) {
    unplug();
    fd_ = other.fd_.exchange(-1);
  }
  return *this;
}

LinkPeer LinkPeer::plug(const std::string& folder, const std::string& device, int waitMs) {
  const std::string socketFile = folder + device;
  const uint64_t deadline = ScaledClock::realNowMicros() + static_cast<uint64_t>(waitMs) * 1000;
  // Each attempt uses a new socket and is followed by a 10 ms pause. The deadline is tested after
  // the attempt, so a waitMs of 0 still tries once.
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return LinkPeer();
    if (connectUnixSocket(fd, socketFile) == 0) return LinkPeer(fd);
    ::close(fd);
    if (ScaledClock::realNowMicros() >= deadline) return LinkPeer();
    timespec nap{0, 10L * 1000 * 1000};
    nanosleep(&nap, nullptr);
  }
}

bool LinkPeer::send(const void* bytes, size_t count) {
  const int fd = fd_;
  const char* data = static_cast<const char*>(bytes);
  while (count > 0) {
    // MSG_NOSIGNAL makes a closed link an error return instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = ::send(fd, data, count, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t LinkPeer::receive(void* buffer, size_t count, int timeoutMs) {
  const int fd = fd_;
  if (fd < 0) return -1;
  pollfd p = {fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  // A wait interrupted by a signal counts as a time-out, so 0 can come back early.
  if (ready <= 0) return ready < 0 && errno == EINTR ? 0 : ready;
  const ssize_t n = ::recv(fd, buffer, count, 0);
  if (n > 0) return n;
  if (n < 0 && errno == EINTR) return 0;
  unplug();  // closed by the unit, or failed
  return -1;
}

void LinkPeer::unplug() {
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
