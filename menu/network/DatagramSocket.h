// A UDP endpoint on IPv4 (no menu uses one; it completes the network
// classes). A socket that sends, receives or connects before it was bound
// binds itself to 0.0.0.0 with a port the system picks. Once connected it
// sends only to its peer (a packet without an address gets the peer's) and
// receives only from it. A receive waits at most the time-out set with
// setSoTimeout() (0: without limit). Sending never raises SIGPIPE.
//
// Failures throw the class library's exceptions, by pointer:
//   IllegalArgumentException "DatagramSocket::bind: invalid port: <port>"
//     (also ::connect), "DatagramSocket::setSoTimeout: negative timeout",
//     "DatagramSocket::send: connected address other than packet address";
//   NullPointerException "DatagramSocket::send" / "DatagramSocket::receive"
//     for no packet;
//   IoException "DatagramSocket::<operation>: socket already closed",
//     "DatagramSocket::bind: socket already bound", "DatagramSocket::bind: "
//     or "DatagramSocket::connect: " followed by the system's error text,
//     "DatagramSocket::bind: getsockname failed", "DatagramSocket::send"
//     (the datagram did not go out whole), "DatagramSocket::receive";
//     construction: "DatagramSocket::init: getprotobyname failed",
//     "DatagramSocket::init: failed to create native socket";
//   InterruptedIoException "DatagramSocket::waitTimeout" when nothing
//     arrived within the time-out.
//
// The socket is closed by close() or destruction. Used by one thread at a
// time.
#pragma once

#include "lib/lang/Object.h"
#include "menu/network/DatagramPacket.h"
#include "menu/network/InetAddress.h"

class DatagramSocket : public classlib::Object {
 public:
  DatagramSocket();
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;
  ~DatagramSocket() override;

  // Binds to `address` and `port` (0: the system picks one); `address`
  // becomes the address bound to.
  void bind(InetAddress& address, int port);
  void connect(const InetAddress& address, int port);
  void send(DatagramPacket* packet);
  // Up to the packet's length of one datagram into its data; the packet's
  // length becomes the bytes received, its address and port the sender's.
  void receive(DatagramPacket* packet);
  // Receive time-out in milliseconds (unit time); 0 waits without limit.
  void setSoTimeout(int milliseconds);
  // With a time-out set: waits for a datagram, throws when none came.
  void waitTimeout();
  // Closes the socket; later calls do nothing.
  void close();

  bool isBound() const { return bound_; }
  bool isConnected() const { return connected_; }
  bool isClosed() const { return closed_; }
  // Where bind() put the socket; not valid and -1 before.
  const InetAddress& getLocalAddress() const { return localAddress_; }
  int getLocalPort() const { return localPort_; }

 private:
  void bindToAnyAddress();
  void checkOpen(const char* closedMessage) const;

  int fd_ = -1;
  int timeoutMs_ = 0;
  InetAddress remoteAddress_;
  int remotePort_ = -1;
  InetAddress localAddress_;
  int localPort_ = -1;
  bool bound_ = false;
  bool closed_ = false;
  bool connected_ = false;
};
