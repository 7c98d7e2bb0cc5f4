#include "matrixapp/net/TcpServer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Uid.h"

TcpServer::TcpServer(ControllerQueue& receiveQueue, uint16_t port)
    : StoppableThread("TcpServer"),
      preparser_(receiveQueue),
      listener_(port, kBacklog),
      readBuffer_(kReadSize) {}

TcpServer::~TcpServer() { killDaemon(); }

uint16_t TcpServer::port() const {
  uint16_t bound = 0;
  listener_.getLocalPort(bound);
  return bound;
}

int TcpServer::connectionNumber(const Uid& uid) {
  return static_cast<int>((uint32_t{uid.byte(2)} << 24) | (uint32_t{uid.byte(3)} << 16) |
                          (uint32_t{uid.byte(4)} << 8) | uid.byte(5));
}

size_t TcpServer::connectionCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

std::shared_ptr<NodeSocket> TcpServer::getNodeSocket(const Uid& uid) {
  int number = connectionNumber(uid);
  if (Debug::on(ETHERNET))
    Diag() << "TcpServer::getNodeSocket - Sending to fd:" << std::hex << number;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& socket : connections_)
    if (socket->fd() == number) return socket;
  return nullptr;
}

bool TcpServer::getRemoteAddress(const Uid& uid, uint32_t& address) {
  std::shared_ptr<NodeSocket> socket = getNodeSocket(uid);
  return socket && socket->getRemoteAddressNum(address) == 0;
}

int TcpServer::transmitBytes(const uint8_t* bytes, size_t count, const Uid& destination) {
  if (Debug::on(ETHERNET))
    Diag() << "TcpServer::transmitBytes - Attempting to send num bytes:" << std::hex << count;
  std::shared_ptr<NodeSocket> socket = getNodeSocket(destination);
  if (!socket) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "TcpServer::transmitBytes - Unknown destination UID";
    return -1;
  }
  int sent = socket->send(bytes, count);
  if (sent == static_cast<int>(count)) {
    if (Debug::on(ETHERNET)) Diag() << "TcpServer::transmitBytes. bytesSent=" << std::hex << sent;
  } else if (sent > 0) {
    socket->shutdown();
  }
  return sent;
}

void TcpServer::run() {
  std::vector<pollfd> watched;
  std::vector<std::shared_ptr<NodeSocket>> polled;
  std::vector<std::shared_ptr<NodeSocket>> ready;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      polled.assign(connections_.begin(), connections_.end());
    }
    watched.clear();
    watched.push_back({stopFd(), POLLIN, 0});
    // A socket that failed to listen reports a hang-up at once for ever:
    // watching it would spin this thread on failing accepts.
    watched.push_back({listener_.isListening() ? listener_.fd() : -1, POLLIN, 0});
    for (const auto& socket : polled) watched.push_back({socket->fd(), POLLIN, 0});

    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno != EINTR) Socket::logError("TcpServer::tcpServerDaemon");
      continue;
    }
    if (watched[0].revents) return;
    if (watched[1].revents) acceptConnections();
    ready.clear();
    for (size_t i = 0; i < polled.size(); ++i)
      if (watched[i + 2].revents) ready.push_back(polled[i]);
    serveReadable(ready);
  }
}

void TcpServer::acceptConnections() {
  while (std::unique_ptr<NodeSocket> socket = listener_.accept())
    handleClientConnection(std::move(socket));
}

void TcpServer::handleClientConnection(std::unique_ptr<NodeSocket> socket) {
  if (Debug::on(ETHERNET)) {
    Diag() << "TcpServer::handleClientConnection. fd=" << std::hex << socket->fd();
    Diag() << "TcpServer::handleClientConnection. from ip address="
           << socket->getRemoteAddressStr();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.push_back(std::move(socket));
}

// One read per readable connection and pass, so a busy peer cannot starve
// the others.
void TcpServer::serveReadable(const std::vector<std::shared_ptr<NodeSocket>>& ready) {
  for (const auto& socket : ready) {
    int n = socket->receive(readBuffer_.data(), readBuffer_.size());
    if (n > 0) {
      if (Debug::on(ETHERNET))
        Diag() << "TcpServer::handleDataReceived. Num Bytes:" << std::hex << n;
      hexDump(ETHERNET2, "TcpServer::handleDataReceived", readBuffer_.data(),
              static_cast<size_t>(n));
      preparser_.handle(readBuffer_.data(), n, socket->fd());
      continue;
    }
    if (n == 0) {
      if (Debug::on(ETHERNET))
        Diag() << "TcpServer::handleClientDisconnection. fd=" << std::hex << socket->fd();
    } else if (Debug::on(ETHERNET)) {
      Diag() << "TcpServer::handleSocketError - handleSocketError";
    }
    removeConnection(socket);
  }
}

// The socket closes when the last user lets go of it, so a reply being sent
// on it right now still goes to the peer it was meant for.
void TcpServer::removeConnection(const std::shared_ptr<NodeSocket>& socket) {
  preparser_.clear(socket->fd());
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.remove(socket);
}
