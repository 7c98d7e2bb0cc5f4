/*
 * Connects, sends, receives and looks up the peer over the TCP descriptor that Socket owns.
 * connectNonBlocking makes the descriptor non-blocking only for its own duration, while send asks
 * for that behaviour call by call. Time limits are measured on the platform environment's clock
 * and converted by realPollTimeout before they reach poll. setTimeout has to come before the timed
 * receive for a limit to apply, and the receives after it share that one budget.
 */
#include "matrixapp/net/TcpClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/sync/StopSignal.h"
#include "platform/Env.h"

namespace {

bool setNonBlocking(int fd, bool on) {
  // The current flags are read first so that the other status flags survive the change.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

TcpClientSocket::TcpClientSocket() : Socket(SOCK_STREAM, IPPROTO_TCP) {}

TcpClientSocket::TcpClientSocket(int connectedFd) : Socket(connectedFd) {}

bool TcpClientSocket::connect(const std::string& address, uint16_t port) {
  uint32_t networkAddress = 0;
  if (!parseDotted(address, networkAddress, "TcpClientSocket::connect() - connect()")) return false;
  return connect(networkAddress, port);
}

bool TcpClientSocket::connect(uint32_t address, uint16_t port) {
  sockaddr_in addr = ipv4Destination(address, port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    logError("TcpClientSocket::connect() - connect()");
    return false;
  }
  return true;
}

bool TcpClientSocket::connectNonBlocking(uint32_t address, uint16_t port, int seconds) {
  sockaddr_in addr = ipv4Destination(address, port);
  setNonBlocking(fd_, true);
  bool connected = false;
  // A non-blocking connect normally fails with EINPROGRESS, and its outcome must then be waited
  // for; any other error is final.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    DIAG_IF(ETHERNET) << "TcpClientSocket::connectNonBlocking() - Connected immediately.";
    connected = true;
  } else if (errno != EINPROGRESS) {
    logError("TcpClientSocket::connectNonBlocking() - connect()");
  } else {
    connected = waitConnected(seconds);
  }
  // Blocking again, so later reads and sends behave as on any other socket.
  setNonBlocking(fd_, false);
  return connected;
}

bool TcpClientSocket::waitConnected(int seconds) {
  pollfd p{fd_, POLLIN | POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, realPollTimeout(seconds > 0 ? seconds * 1000L : -1));
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) {
    // poll sets no errno when it times out, so the error is passed explicitly.
    logError("TcpClientSocket::connectNonBlocking() - select timed out, select()", ETIMEDOUT);
    return false;
  }
  if (ready < 0) {
    logError("TcpClientSocket::connectNonBlocking() - select timed out, select()");
    return false;
  }
  int pending = 0;
  socklen_t len = sizeof pending;
  // A refused connect also makes the socket ready, so readiness alone proves nothing. SO_ERROR
  // holds the outcome: 0 for success or, for example, ECONNREFUSED.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &len) < 0) {
    logError("TcpClientSocket::connectNonBlocking() getsockopt()");
    return false;
  }
  if (pending != 0) {
    logError("TcpClientSocket::connectNonBlocking() getsockopt() - error=", pending);
    return false;
  }
  return true;
}

int TcpClientSocket::send(const uint8_t* bytes, size_t count) {
  hexDumpPackets(ETHERNET2, "TcpClientSocket::send()", bytes, count);
  // One deadline covers the whole buffer, however many pieces it takes.
  uint64_t deadline = platform::env().nowMs() + static_cast<uint64_t>(sendLimitMs_);
  size_t sent = 0;
  while (sent < count) {
    // MSG_NOSIGNAL turns a broken connection into an EPIPE error instead of a SIGPIPE, which by
    // default ends the process. MSG_DONTWAIT makes a full send buffer return at once, so the
    // deadline holds on a blocking socket too.
    ssize_t n = ::send(fd_, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    // The peer's window is full: wait for room, but not beyond the limit.
    if (!waitWritableUntil(fd_, deadline)) {
      errno = ETIMEDOUT;
      break;
    }
  }
  if (sent < count) logError("TcpClientSocket::send() - send()");
  // A failure after some bytes returns the partial count: 3 of 4 sent gives 3, and only a
  // comparison with `count` shows the shortfall. An empty buffer gives 0.
  if (sent == 0 && count > 0) return -1;
  return static_cast<int>(sent);
}

int TcpClientSocket::receive(uint8_t* bytes, size_t maximum) {
  errno = 0;
  ssize_t n;
  do {
    n = ::read(fd_, bytes, maximum);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    logError("TcpClientSocket::receive() - read()");
    return -1;
  }
  return static_cast<int>(n);
}

// A result of 0 needs `timedOut` to be understood: set, the budget ran out; clear, the peer closed
// the connection.
int TcpClientSocket::receive(uint8_t* bytes, size_t maximum, bool& timedOut) {
  timedOut = false;
  if (timeoutSet_) {
    int ready = waitTimeout();
    if (ready == 0) {
      DIAG_IF(ETHERNET) << "TcpClientSocket::receive()- TIMEOUT";
      timedOut = true;
      return 0;
    }
    if (ready < 0) {
      DIAG_IF(ETHERNET) << "TcpClientSocket::receive()- ERROR";
      return -1;
    }
  }
  return receive(bytes, maximum);
}

// The time is a budget spent across the following receives, not a fresh limit for each; a negative
// value counts as zero.
void TcpClientSocket::setTimeout(long milliseconds) {
  timeoutLeftMs_ = std::max(0L, milliseconds);
  timeoutSet_ = true;
}

int TcpClientSocket::waitTimeout() {
  uint64_t start = platform::env().nowMs();
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, realPollTimeout(timeoutLeftMs_));
  } while (ready < 0 && errno == EINTR);
  long waited = static_cast<long>(platform::env().nowMs() - start);
  // Charges this wait to the budget: of 1000 ms, bytes that come after 300 leave 700 for the next
  // receive. A time-out leaves zero.
  timeoutLeftMs_ = ready == 0 ? 0 : std::max(0L, timeoutLeftMs_ - waited);
  if (ready < 0) logError("TcpClientsocket::waitTimeout() - select()");
  return ready < 0 ? -1 : (ready > 0 ? 1 : 0);
}

bool TcpClientSocket::isConnected() const {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return true;
  int pending = 0;
  if (::ioctl(fd_, FIONREAD, &pending) < 0) return false;
  // Readable with no bytes waiting is how the end of the stream shows. Unread bytes count as
  // connected even when the peer has closed after sending them.
  return pending > 0;
}

// Both outputs stay untouched on failure. `errorText` comes from the caller so that the diagnostic
// names the public method.
bool TcpClientSocket::peerAddress(uint32_t& address, uint16_t& port, const char* errorText) const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    logError(errorText);
    return false;
  }
  // The address stays in network byte order, while the port is turned into host order.
  address = addr.sin_addr.s_addr;
  port = ntohs(addr.sin_port);
  return true;
}

std::string TcpClientSocket::getRemoteAddressStr() const {
  uint32_t address = 0;
  uint16_t port = 0;
  if (!peerAddress(address, port, "TcpClientSocket::getRemoteAddressStr() - getpeername()"))
    return "";
  return dottedAddress(address);
}

// Returns 0 or -1. The address has the byte order that the numeric connect takes, so it can be
// passed there unchanged.
int TcpClientSocket::getRemoteAddressNum(uint32_t& address) const {
  uint16_t port = 0;
  return peerAddress(address, port, "TcpClientSocket::getRemoteAddressNum() - getpeername()") ? 0
                                                                                              : -1;
}

int TcpClientSocket::getRemotePort(uint16_t& port) const {
  uint32_t address = 0;
  return peerAddress(address, port, "TcpClientSocket::getRemotePort() - getpeername()") ? 0 : -1;
}
