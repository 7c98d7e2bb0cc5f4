/*
 * Sets up a listening socket in its constructor and then hands out waiting connections one by one;
 * a failed bind or listen returns early with listening_ still false.
 */
#include "matrixapp/net/TcpServerSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

TcpServerSocket::TcpServerSocket(uint16_t port, int backlog) : Socket(SOCK_STREAM, IPPROTO_TCP) {
  if (fd_ < 0 || !setLocalPort(port)) return;
  if (::listen(fd_, backlog) < 0) {
    logError("TcpServerSocket::setListen() - listen()");
    return;
  }
  // Readiness can be stale by the time accept runs; it must never block
  // the server thread.
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  listening_ = true;
}

std::unique_ptr<NodeSocket> TcpServerSocket::accept() {
  // The new descriptor is closed on exec, so a program started by this process does not inherit
  // the connection.
  int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) return std::make_unique<NodeSocket>(fd);
  // Saved because logging may change errno, by which the caller decides whether to rest.
  const int error = errno;
  uint64_t times = 0;
  if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR &&
      failures_.due(DiagThrottle::Clock::now(), times))
    logError("TcpServerSocket::accept() - accept()", error, DiagThrottle::timesText(times));
  errno = error;
  return nullptr;
}
