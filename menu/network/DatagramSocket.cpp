/*
 * Wraps one UDP descriptor from the platform layer and tracks whether it is bound, connected or
 * closed. The constructor opens the descriptor, and connect(), send() and receive() first bind it
 * through bindToAnyAddress() if bind() has not run. Each of these operations checks its arguments
 * before the closed state, so a bad argument is reported even on a closed socket. Once connected,
 * the stored remote address and port decide where packets may go and what a received packet names
 * as its sender.
 */
#include "menu/network/DatagramSocket.h"

#include <cerrno>
#include <cstring>

#include "lib/lang/Exception.h"
#include "platform/Env.h"

using classlib::IllegalArgumentException;
using classlib::IoException;
using classlib::NullPointerException;
using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace datagram_socket {

bool isPort(int port) { return port >= 0 && port <= DatagramPacket::kHighestPort; }

// Reads errno, so it has to run right after the failing call, before anything else can change it.
String withErrorText(const char* operation) { return String(operation) + std::strerror(errno); }

// The cast to 16 bits loses nothing: bind() and connect() check the port with isPort() first, and
// a packet's port has passed setPort().
platform::SocketAddress socketAddress(const InetAddress& address, int port) {
  return {address.toValue(), static_cast<uint16_t>(port)};
}

}  // namespace datagram_socket

namespace ds = datagram_socket;

DatagramSocket::DatagramSocket() {
  platform::Env& env = platform::env();
  const int protocol = env.protocolNumber("udp");
  if (protocol < 0) throw new IoException("DatagramSocket::init: getprotobyname failed");
  fd_ = env.datagramSocket(protocol);
  if (fd_ < 0) throw new IoException("DatagramSocket::init: failed to create native socket");
}

DatagramSocket::~DatagramSocket() { close(); }

void DatagramSocket::bind(InetAddress& address, int port) {
  if (!ds::isPort(port))
    throw new IllegalArgumentException(String("DatagramSocket::bind: invalid port: ") + port);
  checkOpen("DatagramSocket::bind: socket already closed");
  if (bound_) throw new IoException("DatagramSocket::bind: socket already bound");
  platform::Env& env = platform::env();
  if (env.bindSocket(fd_, ds::socketAddress(address, port)) != 0)
    throw new IoException(ds::withErrorText("DatagramSocket::bind: "));
  // Port 0 lets the system choose, so the real address and port are read back. The bound state is
  // recorded only once they are known.
  platform::SocketAddress local;
  if (env.socketName(fd_, local) != 0)
    throw new IoException("DatagramSocket::bind: getsockname failed");
  address = InetAddress(local.address);
  localAddress_ = address;
  localPort_ = local.port;
  bound_ = true;
}

void DatagramSocket::connect(const InetAddress& address, int port) {
  if (!ds::isPort(port))
    throw new IllegalArgumentException(String("DatagramSocket::connect: invalid port: ") + port);
  checkOpen("DatagramSocket::connect: socket already closed");
  // Binding through bind() records the local address and port; a bind done by the system during
  // connect would leave bound_ false and localPort_ at -1.
  if (!bound_) bindToAnyAddress();
  if (platform::env().connectSocket(fd_, ds::socketAddress(address, port)) != 0)
    throw new IoException(ds::withErrorText("DatagramSocket::connect: "));
  remoteAddress_ = address;
  remotePort_ = port;
  connected_ = true;
}

void DatagramSocket::send(DatagramPacket* packet) {
  if (packet == nullptr) throw new NullPointerException("DatagramSocket::send");
  checkOpen("DatagramSocket::send: socket already closed");
  if (!bound_) bindToAnyAddress();
  platform::Env& env = platform::env();
  const size_t length = static_cast<size_t>(packet->getLength());
  ssize_t sent;
  if (connected_) {
    if (!packet->getAddress().isValid()) {
      // The packet keeps the peer's address after the send, so sending it again takes the
      // comparison below and passes while the peer stays the same.
      packet->setAddress(remoteAddress_);
      packet->setPort(remotePort_);
    } else if (!packet->getAddress().equals(&remoteAddress_) || packet->getPort() != remotePort_) {
      throw new IllegalArgumentException(
          "DatagramSocket::send: connected address other than packet address");
    }
    // No destination is passed, so the datagram goes to the peer set by connect().
    sent = env.sendDatagram(fd_, packet->getData(), length, nullptr);
  } else {
    const platform::SocketAddress to = ds::socketAddress(packet->getAddress(), packet->getPort());
    sent = env.sendDatagram(fd_, packet->getData(), length, &to);
  }
  // A failed send (-1) and a short one both differ from the length, which is at least 1.
  if (sent != packet->getLength()) throw new IoException("DatagramSocket::send");
}

void DatagramSocket::receive(DatagramPacket* packet) {
  if (packet == nullptr) throw new NullPointerException("DatagramSocket::receive");
  checkOpen("DatagramSocket::receive: socket already closed");
  if (!bound_) bindToAnyAddress();
  // Waits before the packet is touched, so a time-out leaves its address, port and length
  // unchanged.
  waitTimeout();
  platform::SocketAddress sender;
  const ssize_t count = platform::env().receiveDatagram(
      fd_, packet->getData(), static_cast<size_t>(packet->getLength()), &sender);
  if (count < 0) throw new IoException("DatagramSocket::receive");
  if (connected_) {
    packet->setAddress(remoteAddress_);
    packet->setPort(remotePort_);
  } else {
    packet->setAddress(InetAddress(sender.address));
    packet->setPort(sender.port);
  }
  // The length shrinks to the bytes received: 64 bytes of room and a 5-byte datagram leave 5. A
  // caller reusing the packet must set the room again. This comes last, so when a count of 0 is
  // refused the sender is already stored and the old length stays.
  packet->setData(packet->getData(), static_cast<int>(count));
}

void DatagramSocket::setSoTimeout(int milliseconds) {
  if (milliseconds < 0)
    throw new IllegalArgumentException("DatagramSocket::setSoTimeout: negative timeout");
  timeoutMs_ = milliseconds;
}

void DatagramSocket::waitTimeout() {
  // Without a time-out there is no wait here, and the receive itself blocks.
  if (timeoutMs_ < 1) return;
  // A failing wait lets the receive go on; only a wait that ran out ends it.
  if (platform::env().waitReadable(fd_, static_cast<uint64_t>(timeoutMs_)) == 0)
    throw new classlib::InterruptedIoException("DatagramSocket::waitTimeout");
}

void DatagramSocket::close() {
  // Makes a second close, such as the destructor's after an explicit one, harmless to a descriptor
  // number the system may have reused.
  if (closed_) return;
  if (fd_ >= 0) platform::env().close(fd_);
  fd_ = -1;
  closed_ = true;
}

void DatagramSocket::bindToAnyAddress() {
  // bind() writes the bound address back through its reference, so it needs a named object.
  InetAddress any(0u);
  bind(any, 0);
}

void DatagramSocket::checkOpen(const char* closedMessage) const {
  if (closed_) throw new IoException(closedMessage);
}
