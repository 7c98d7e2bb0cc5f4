/*
 * Wraps one IPv4 socket descriptor, which the object owns and closes; failures are logged and
 * returned, not thrown. Addresses are passed between the helpers in network byte order, ports in
 * host order until they enter a sockaddr_in. Both setLocalPort() forms end in bindTo().
 */
#include "matrixapp/net/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/net/IpAddr.h"
#include "platform/Env.h"

std::string dottedAddress(uint32_t networkAddress) {
  in_addr addr{};
  addr.s_addr = networkAddress;
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &addr, text, sizeof text) ? text : "";
}

// On failure networkAddress is left untouched. inet_pton() sets no errno for malformed text, so
// EINVAL is passed explicitly.
bool parseDotted(const std::string& text, uint32_t& networkAddress, const char* what) {
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) {
    Socket::logError(what, EINVAL);
    return false;
  }
  networkAddress = addr.s_addr;
  return true;
}

sockaddr_in ipv4Destination(uint32_t networkAddress, uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = networkAddress;
  return addr;
}

// Reads errno, so call it straight after the failing call.
void Socket::logError(const char* what) { logError(what, errno); }

void Socket::logError(const char* what, int error, const std::string& suffix) {
  if (!Debug::on(CRITICAL_ERRORS)) return;
  char buffer[128];
  // Prints the returned pointer, since the GNU strerror_r() may return a fixed string and leave
  // buffer unused.
  Diag() << what << ':' << ::strerror_r(error, buffer, sizeof buffer) << suffix;
}

Socket::Socket(int type, int protocol) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, protocol)) {
  if (fd_ < 0) {
    logError("Socket::Socket() - socket");
  } else {
    DIAG_IF(ETHERNET) << "Socket::Socket() - socket:" << std::hex << fd_;
  }
}

// Takes over an open descriptor; the destructor will close it.
Socket::Socket(int fd) : fd_(fd) {}

Socket::~Socket() { close(); }

void Socket::close() {
  if (fd_ < 0) return;
  int result = ::close(fd_);
  DIAG_IF(ETHERNET) << "close() result=" << std::hex << result;
  // Makes a second close(), such as the destructor's, do nothing instead of closing a reused
  // descriptor number.
  fd_ = -1;
}

// Reports the address of eth0, whatever this socket is bound to; empty when the query fails or no
// address is set.
std::string Socket::getLocalAddress() const {
  platform::InterfaceInfo info;
  if (!IpAddr::queryEth0(info)) {
    logError("Socket::getLocalAddress() - ioctl()");
    return "";
  }
  if (info.address == 0) return "";
  return dottedAddress(htonl(info.address));
}

// Returns 0 or -1, unlike the bool setters; port is written only on success.
int Socket::getLocalPort(uint16_t& port) const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
    logError("Socket::getLocalPort() - getsockname()");
    return -1;
  }
  port = ntohs(addr.sin_port);
  return 0;
}

bool Socket::setLocalPort(uint16_t port) {
  return bindTo(htonl(INADDR_ANY), port, "Socket::setLocalPort() - setsockopt()",
                "Socket::setLocalPort() - bind()");
}

bool Socket::setLocalPort(const std::string& address, uint16_t port) {
  uint32_t networkAddress = 0;
  if (!parseDotted(address, networkAddress, "Socket::setLocalPort")) return false;
  return bindTo(networkAddress, port, "Socket::setLocalPort", "Socket::setLocalPort");
}

bool Socket::bindTo(uint32_t networkAddress, uint16_t port, const char* optionText,
                    const char* bindText) {
  int on = 1;
  // Must precede bind() to have effect on it. A failure is only logged and the bind still tried.
  if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) logError(optionText);
  sockaddr_in addr = ipv4Destination(networkAddress, port);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    logError(bindText, errno, " (port " + std::to_string(port) + ")");
    return false;
  }
  return true;
}
