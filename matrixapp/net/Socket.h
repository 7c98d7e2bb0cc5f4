// Plain IPv4 socket: owns one descriptor and closes it when destroyed.
// Failures are reported by return values and by diagnostic lines of the
// form "<what>:<error text>" under debug switch 1; nothing throws.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

class Socket {
 public:
  // Creates an AF_INET socket of `type` and `protocol`; fd() stays -1 on
  // failure.
  Socket(int type, int protocol);
  // Adopts an open descriptor (an accepted connection).
  explicit Socket(int fd);
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  int fd() const { return fd_; }
  // Closes an open descriptor; harmless on a closed socket.
  void close();

  // The dotted address of "eth0", or "" when it has none.
  std::string getLocalAddress() const;
  // The port this socket is bound to: 0, or -1 with a diagnostic.
  int getLocalPort(uint16_t& port) const;
  // Turns address reuse on and binds to any local address (or to the
  // dotted `address`) and `port` (0: an ephemeral port). False when the
  // bind failed; a failed option is logged and does not stop the bind.
  bool setLocalPort(uint16_t port);
  bool setLocalPort(const std::string& address, uint16_t port);

  // Writes "<what>:<text of errno>" under debug switch 1; `suffix`, when
  // given, ends the line.
  static void logError(const char* what);
  static void logError(const char* what, int error, const std::string& suffix = "");

 protected:
  int fd_;

 private:
  bool bindTo(uint32_t networkAddress, uint16_t port, const char* optionText, const char* bindText);
};

// Dotted text of a 32-bit address in network byte order.
std::string dottedAddress(uint32_t networkAddress);
// Parses dotted `text` into `networkAddress`; false, with "<what>:" and the
// EINVAL text under debug switch 1, when it is no IPv4 address.
bool parseDotted(const std::string& text, uint32_t& networkAddress, const char* what);
// An AF_INET socket address of `networkAddress` and host-order `port`.
sockaddr_in ipv4Destination(uint32_t networkAddress, uint16_t port);
