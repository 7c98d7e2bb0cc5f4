// A TCP stream socket: connects (blocking or with a time limit), sends with
// a time limit, and receives with an optional time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "matrixapp/net/Socket.h"

class TcpClientSocket : public Socket {
 public:
  // The longest a send waits for a peer that does not read, in unit ms.
  static constexpr long kDefaultSendLimitMs = 2000;

  // A new, unconnected stream socket without receive time-out.
  TcpClientSocket();

  // Blocking connect to a dotted address, or a 32-bit address in network
  // byte order.
  bool connect(const std::string& address, uint16_t port);
  bool connect(uint32_t address, uint16_t port);
  // Connects waiting at most `seconds` (unit time; 0 = no limit). False when
  // refused, timed out or failed. The socket is blocking again afterwards.
  bool connectNonBlocking(uint32_t address, uint16_t port, int seconds);

  // Sends all `count` bytes, never raising SIGPIPE, waiting at most the send
  // limit for a peer that does not read. Returns the bytes sent: `count`,
  // fewer when the limit ran out part-way, or -1 when nothing could be sent.
  int send(const uint8_t* bytes, size_t count);
  void setSendLimit(long unitMs) { sendLimitMs_ = unitMs; }

  // One read of at most `maximum` bytes: the count, 0 when the peer closed,
  // -1 on error.
  int receive(uint8_t* bytes, size_t maximum);
  // As above, but with a time-out set first waits for data: nothing within
  // the time left gives 0 with `timedOut` true.
  int receive(uint8_t* bytes, size_t maximum, bool& timedOut);
  // Sets the receive time-out. Each wait uses up what it waited, so a
  // second receive without a new setTimeout waits only for what was left.
  void setTimeout(long milliseconds);
  // Waits for readability within the time left: 1 readable, 0 time-out,
  // -1 failure.
  int waitTimeout();

  // False once the peer has closed the connection (readable, 0 bytes
  // pending).
  bool isConnected() const;

  // The peer's dotted address, or "" with a diagnostic.
  std::string getRemoteAddressStr() const;
  // The peer's address (network byte order): 0, or -1 with a diagnostic.
  int getRemoteAddressNum(uint32_t& address) const;
  int getRemotePort(uint16_t& port) const;

 protected:
  // Adopts a connected descriptor (accepted connections).
  explicit TcpClientSocket(int connectedFd);

 private:
  bool peerAddress(uint32_t& address, uint16_t& port, const char* errorText) const;
  bool waitConnected(int seconds);

  long timeoutLeftMs_ = 0;
  bool timeoutSet_ = false;
  long sendLimitMs_ = kDefaultSendLimitMs;
};
