/*
 * Runs a poll loop that accepts TCP connections, reads them and feeds the bytes to the preparser,
 * while other threads send replies on the same sockets. Each open connection is recorded twice: in
 * peers_, which the server thread uses without a lock, and in connections_, which senders search
 * under mutex_. Adding or removing a connection must update both. Sockets are held by shared
 * pointers, so one that the server thread drops stays open until a sender still using it lets go.
 * A connection is named by its descriptor number, carried in a Uid.
 */
#include "matrixapp/net/TcpServer.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Uid.h"
#include "platform/Env.h"

namespace {

// A setting that must be positive; `fallback` when it is not.
long positiveSetting(const char* key, long fallback) {
  const long configured = platform::env().setting(key, fallback);
  return configured > 0 ? configured : fallback;
}

}  // namespace

// The division rounds down, so a total of 3 would give a share of 0 and turn every peer away; it
// is raised to 1. A total of 128 gives 32.
TcpServer::Limits TcpServer::Limits::ofTotal(size_t total) {
  Limits limits;
  limits.total = std::max<size_t>(1, total);
  limits.perAddress = std::max<size_t>(1, limits.total / kAddressShareDivisor);
  return limits;
}

TcpServer::Limits TcpServer::Limits::configured() {
  // The total is read first because the default share follows from it: a total of 40 without a
  // share setting allows 10 per address.
  Limits limits = ofTotal(static_cast<size_t>(
      positiveSetting(kMaxConnectionsSetting, static_cast<long>(kDefaultMaxConnections))));
  limits.perAddress = static_cast<size_t>(
      positiveSetting(kMaxPerAddressSetting, static_cast<long>(limits.perAddress)));
  limits.idleMs = static_cast<uint64_t>(
      positiveSetting(kIdleCloseSetting, static_cast<long>(kDefaultIdleCloseMs)));
  return limits;
}

TcpServer::TcpServer(ControllerQueue& receiveQueue, uint16_t port)
    : TcpServer(receiveQueue, port, Limits::configured()) {}

TcpServer::TcpServer(ControllerQueue& receiveQueue, uint16_t port, size_t maxConnections)
    : TcpServer(receiveQueue, port, Limits::ofTotal(maxConnections)) {}

// Raises both counts to at least 1 but takes idleMs as given; with 0, a full server can always
// evict its idlest connection.
TcpServer::TcpServer(ControllerQueue& receiveQueue, uint16_t port, const Limits& limits)
    : StoppableThread("TcpServer"),
      preparser_(receiveQueue),
      listener_(port, kBacklog),
      limits_{std::max<size_t>(1, limits.total), std::max<size_t>(1, limits.perAddress),
              limits.idleMs},
      readBuffer_(kReadSize) {}

// The thread has to end here, before the members it works on are destroyed.
TcpServer::~TcpServer() { killDaemon(); }

uint16_t TcpServer::port() const {
  uint16_t bound = 0;
  listener_.getLocalPort(bound);
  return bound;
}

int TcpServer::connectionNumber(const Uid& uid) {
  // Byte 2 is the most significant: bytes 0, 0, 1, 4 give 260. Widening each byte before its shift
  // keeps a high byte 2 from overflowing an int.
  return static_cast<int>((uint32_t{uid.byte(2)} << 24) | (uint32_t{uid.byte(3)} << 16) |
                          (uint32_t{uid.byte(4)} << 8) | uid.byte(5));
}

size_t TcpServer::connectionCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// Returns a shared reference taken under the lock, so the caller can send after the lock is
// released: the descriptor stays open, and a slow peer does not hold up the other users of mutex_.
std::shared_ptr<NodeSocket> TcpServer::getNodeSocket(const Uid& uid) {
  int number = connectionNumber(uid);
  DIAG_IF(ETHERNET) << "TcpServer::getNodeSocket - Sending to fd:" << std::hex << number;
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
  DIAG_IF(ETHERNET) << "TcpServer::transmitBytes - Attempting to send num bytes:" << std::hex
                    << count;
  std::shared_ptr<NodeSocket> socket = getNodeSocket(destination);
  if (!socket) {
    DIAG_IF(CRITICAL_ERRORS) << "TcpServer::transmitBytes - Unknown destination UID";
    return -1;
  }
  int sent = socket->send(bytes, count);
  if (sent == static_cast<int>(count)) {
    DIAG_IF(ETHERNET) << "TcpServer::transmitBytes. bytesSent=" << std::hex << sent;
  } else if (sent > 0) {
    // The entries are left in place, because peers_ belongs to the server thread; that thread
    // removes the connection when its own read finds it ended.
    socket->shutdown();
  }
  return sent;
}

void TcpServer::run() {
  std::vector<pollfd> watched;
  std::vector<std::shared_ptr<NodeSocket>> polled;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The copies keep these descriptors open during the wait, so none of their numbers can pass
      // to another connection, and mutex_ is free while poll sleeps.
      polled.assign(connections_.begin(), connections_.end());
    }
    // Doubles as the poll time-out: -1 waits without limit, and a positive rest wakes the loop in
    // time to watch the listener again.
    const int restMs = acceptRestMs();
    watched.clear();
    // The positions are fixed: 0 is the stop descriptor, 1 the listener, and polled[i] sits at i +
    // 2. An unwatched listener keeps its slot as -1, which poll ignores, so the offsets hold.
    watched.push_back({stopFd(), POLLIN, 0});
    // A socket that failed to listen reports a hang-up at once for ever:
    // watching it would spin this thread on failing accepts.
    watched.push_back({listener_.isListening() && restMs < 0 ? listener_.fd() : -1, POLLIN, 0});
    for (const auto& socket : polled) watched.push_back({socket->fd(), POLLIN, 0});

    if (::poll(watched.data(), watched.size(), restMs) < 0) {
      if (errno != EINTR) Socket::logError("TcpServer::tcpServerDaemon");
      continue;
    }
    // Checked before the rest, so a stop request wins over waiting connections and data.
    if (watched[0].revents) return;
    if (watched[1].revents) acceptConnections();
    // Held for this pass only: a connection closed now releases its
    // descriptor before the next wait.
    std::vector<std::shared_ptr<NodeSocket>> ready;
    for (size_t i = 0; i < polled.size(); ++i)
      if (watched[i + 2].revents) ready.push_back(polled[i]);
    serveReadable(ready);
  }
}

int TcpServer::acceptRestMs() const {
  const Clock::duration left = acceptResumesAt_ - Clock::now();
  if (left <= Clock::duration::zero()) return -1;
  // Rounded up: 0.4 ms left gives 1. Rounding down to 0 would make poll return at once and spin
  // until the rest is over.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void TcpServer::acceptConnections() {
  for (int i = 0; i < kMaxAcceptsPerPass; ++i) {
    std::unique_ptr<NodeSocket> socket = listener_.accept();
    if (!socket) {
      // The listed errors mean that nothing was waiting or that a later try may work. After others
      // the waiting connection can keep the listener readable, so polling it straight away would
      // loop on the same failure. This relies on accept leaving its own error in errno.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
        acceptResumesAt_ = Clock::now() + kAcceptBackoff;
      return;
    }
    handleClientConnection(std::move(socket));
  }
}

void TcpServer::handleClientConnection(std::unique_ptr<NodeSocket> socket) {
  if (Debug::on(ETHERNET)) {
    Diag() << "TcpServer::handleClientConnection. fd=" << std::hex << socket->fd();
    Diag() << "TcpServer::handleClientConnection. from ip address="
           << socket->getRemoteAddressStr();
  }
  uint32_t address = 0;
  socket->getRemoteAddressNum(address);
  // Tested before the total, so an address already at its share cannot push out another peer's
  // connection.
  if (connectionsFrom(address) >= limits_.perAddress) {
    refuseFromAddress(*socket);
    return;
  }
  if (peers_.size() >= limits_.total && !evictIdlest(*socket)) {
    refuseConnection(*socket);
    return;
  }
  std::shared_ptr<NodeSocket> kept(std::move(socket));
  // Acceptance counts as being heard, so a newcomer is not at once the idlest. The map's reference
  // keeps the descriptor open, so no two entries can share a number.
  peers_[kept->fd()] = Peer{kept, address, platform::env().nowMs()};
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.push_back(std::move(kept));
}

size_t TcpServer::connectionsFrom(uint32_t address) const {
  return static_cast<size_t>(std::count_if(peers_.begin(), peers_.end(), [&](const auto& entry) {
    return entry.second.address == address;
  }));
}

bool TcpServer::evictIdlest(const NodeSocket& newcomer) {
  auto idlest = std::min_element(peers_.begin(), peers_.end(), [](const auto& a, const auto& b) {
    return a.second.lastHeardMs < b.second.lastHeardMs;
  });
  // If even the longest idle connection is under the limit, none qualifies. With 60000, one heard
  // 59999 ms ago stays and one heard 60000 ms ago goes.
  if (idlest == peers_.end() ||
      platform::env().nowMs() - idlest->second.lastHeardMs < limits_.idleMs)
    return false;
  // A copy, not a reference into the map: removeConnection erases that entry and goes on using the
  // socket afterwards.
  const std::shared_ptr<NodeSocket> evicted = idlest->second.socket;
  uint64_t times = 0;
  if (Debug::on(CRITICAL_ERRORS) && evictions_.due(Clock::now(), times))
    Diag() << "TcpServer::handleClientConnection - Limit of " << limits_.total
           << " connections reached, closed the one idle longest, from "
           << evicted->getRemoteAddressStr() << ", for a new one from "
           << newcomer.getRemoteAddressStr() << DiagThrottle::timesText(times);
  // Dropping the references may not close the descriptor while a sender holds one, so the
  // connection is shut down explicitly.
  evicted->shutdown();
  removeConnection(evicted);
  return true;
}

// The socket closes when the caller lets go of it.
void TcpServer::refuseConnection(NodeSocket& socket) {
  uint64_t times = 0;
  if (Debug::on(CRITICAL_ERRORS) && refusals_.due(Clock::now(), times))
    Diag() << "TcpServer::handleClientConnection - Limit of " << limits_.total
           << " connections reached, closed a new one from " << socket.getRemoteAddressStr()
           << DiagThrottle::timesText(times);
}

void TcpServer::refuseFromAddress(NodeSocket& socket) {
  // Has its own throttle, so a flood from one address does not silence reports about the total
  // limit.
  uint64_t times = 0;
  if (Debug::on(CRITICAL_ERRORS) && addressRefusals_.due(Clock::now(), times))
    Diag() << "TcpServer::handleClientConnection - Limit of " << limits_.perAddress
           << " connections from " << socket.getRemoteAddressStr() << " reached, closed a new one"
           << DiagThrottle::timesText(times);
}

// One read per readable connection and pass, so a busy peer cannot starve
// the others.
void TcpServer::serveReadable(const std::vector<std::shared_ptr<NodeSocket>>& ready) {
  for (const auto& socket : ready) {
    auto peer = peers_.find(socket->fd());
    // Comparing the socket as well as the number makes sure the entry belongs to this very
    // connection.
    if (peer == peers_.end() || peer->second.socket != socket) continue;  // evicted this pass
    // Bytes beyond the buffer size stay in the kernel, and the next poll reports the connection
    // readable again.
    int n = socket->receive(readBuffer_.data(), readBuffer_.size());
    if (n > 0) {
      peer->second.lastHeardMs = platform::env().nowMs();
      DIAG_IF(ETHERNET) << "TcpServer::handleDataReceived. Num Bytes:" << std::hex << n;
      // Must come before handle, which can change whether a partial packet is pending; the dump
      // needs the state from before these bytes to choose its masking.
      dumpReceived(static_cast<size_t>(n), socket->fd());
      // A peer that lost the framing reconnects to start clean.
      if (!preparser_.handle(readBuffer_.data(), n, socket->fd())) removeConnection(socket);
      continue;
    }
    if (n == 0) {
      DIAG_IF(ETHERNET) << "TcpServer::handleClientDisconnection. fd=" << std::hex << socket->fd();
    } else {
      DIAG_IF(ETHERNET) << "TcpServer::handleSocketError - handleSocketError";
    }
    removeConnection(socket);
  }
}

// A read that goes on with a packet begun earlier has no packet start to
// find the passwords by: all of it is hidden.
void TcpServer::dumpReceived(size_t count, int connection) const {
  const uint8_t* bytes = readBuffer_.data();
  if (preparser_.hasPartialPacket(connection))
    hexDump(ETHERNET2, "TcpServer::handleDataReceived", bytes, count,
            SecretMask::everything(count));
  else
    hexDumpPackets(ETHERNET2, "TcpServer::handleDataReceived", bytes, count);
}

// The socket closes when the last user lets go of it, so a reply being sent
// on it right now still goes to the peer it was meant for.
void TcpServer::removeConnection(const std::shared_ptr<NodeSocket>& socket) {
  // Partial data is kept by number, and the system reuses numbers: without this, a later
  // connection could inherit leftover bytes.
  preparser_.clear(socket->fd());
  peers_.erase(socket->fd());
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.remove(socket);
}
