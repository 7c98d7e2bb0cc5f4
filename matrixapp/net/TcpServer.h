// The unit's TCP endpoint (port 9734): accepts the management application
// and peer switches, reads every connection on one thread with poll(), and
// hands each chunk to the preparser, which queues packets with source port
// 121 and the connection's number in their source Uid. Replies addressed
// to that Uid go back on the same connection through transmitBytes.
//
// Threads: the server thread owns the preparser and the reads; any thread
// may call transmitBytes and getRemoteAddress (the communications
// controller calls them under its transmit lock). A connection a sender
// is using stays open until the send returns, so its number cannot be
// given to a new connection meanwhile.
//
// Load: at most Limits::total connections are open at a time, well below
// the descriptor limit, so a peer that opens connections without end cannot
// starve the links, pipes and files of descriptors; and at most
// Limits::perAddress of them from one peer address, so one host cannot
// shut the management software and the cluster peers out. A newcomer from
// an address at its share is closed at once. A newcomer that finds the
// total reached takes the place of the connection idle longest (nothing
// received), if that one has been idle for Limits::idleMs; else it is
// closed at once. After an accept that failed (no descriptor left) the
// listener rests for kAcceptBackoff instead of being retried at once. Each
// kind of event is reported at most once per DiagThrottle interval.
//
// Settings of unit.conf (unit time):
//   tcp_max_connections               total limit, default 128
//   tcp_max_connections_per_address   per peer address, default a quarter
//                                     of the total (32)
//   tcp_idle_close_ms                 idle time after which a connection
//                                     may make room, default 60000
//
// A connection's descriptor is closed as soon as its peer has closed, and
// when its stream holds bytes that start no packet (see PaxonNetPreparser).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "matrixapp/net/DiagThrottle.h"
#include "matrixapp/net/NodeSocket.h"
#include "matrixapp/net/PaxonNetPreparser.h"
#include "matrixapp/net/TcpServerSocket.h"
#include "matrixapp/sync/StoppableThread.h"

class ControllerQueue;
class Uid;

class TcpServer : private StoppableThread {
 public:
  static constexpr uint16_t kUnitTcpPort = 9734;
  static constexpr int kBacklog = 5;
  static constexpr size_t kReadSize = 65535;
  // The connection limits: the unit's settings, else the defaults.
  static constexpr const char* kMaxConnectionsSetting = "tcp_max_connections";
  static constexpr const char* kMaxPerAddressSetting = "tcp_max_connections_per_address";
  static constexpr const char* kIdleCloseSetting = "tcp_idle_close_ms";
  static constexpr size_t kDefaultMaxConnections = 128;
  static constexpr size_t kAddressShareDivisor = 4;
  static constexpr uint64_t kDefaultIdleCloseMs = 60000;
  static constexpr std::chrono::milliseconds kAcceptBackoff{200};
  // Accepts per pass of the server thread, so that a stream of new
  // connections cannot hold up the reads of the open ones.
  static constexpr int kMaxAcceptsPerPass = 16;

  struct Limits {
    size_t total = kDefaultMaxConnections;
    size_t perAddress = kDefaultMaxConnections / kAddressShareDivisor;
    uint64_t idleMs = kDefaultIdleCloseMs;  // unit time

    // `total` (at least 1) with the default share per address.
    static Limits ofTotal(size_t total);
    // The unit's settings.
    static Limits configured();
  };

  // Listens on `port` at once (0: an ephemeral port, see port()); the
  // thread is not started. Packets go to `receiveQueue`. The limits are
  // the settings'; `maxConnections` or `limits` (each at least 1) replace
  // them.
  explicit TcpServer(ControllerQueue& receiveQueue, uint16_t port = kUnitTcpPort);
  TcpServer(ControllerQueue& receiveQueue, uint16_t port, size_t maxConnections);
  TcpServer(ControllerQueue& receiveQueue, uint16_t port, const Limits& limits);
  // Stops the thread and closes every connection.
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  bool isListening() const { return listener_.isListening(); }
  // The port listened on.
  uint16_t port() const;

  // Starting and stopping the server thread; see StoppableThread.
  using StoppableThread::killDaemon;
  using StoppableThread::startDaemon;

  // Sends `count` bytes on the connection whose number is in bytes 2 to 5
  // of `destination`. Returns the bytes sent, or -1 ("Unknown destination
  // UID") when no such connection is open. A send cut short by a peer that
  // stopped reading shuts that connection down, as its stream has lost its
  // packet boundaries.
  int transmitBytes(const uint8_t* bytes, size_t count, const Uid& destination);
  // The open connection named by `uid`, or null.
  std::shared_ptr<NodeSocket> getNodeSocket(const Uid& uid);
  // The peer address (network byte order) of the connection named by `uid`.
  bool getRemoteAddress(const Uid& uid, uint32_t& address);

  size_t connectionCount();
  size_t maxConnections() const { return limits_.total; }
  size_t maxConnectionsPerAddress() const { return limits_.perAddress; }
  // The connection number that `uid` carries in bytes 2 to 5.
  static int connectionNumber(const Uid& uid);

 private:
  using Clock = std::chrono::steady_clock;

  // What the server thread knows of an open connection.
  struct Peer {
    std::shared_ptr<NodeSocket> socket;
    uint32_t address = 0;      // network byte order
    uint64_t lastHeardMs = 0;  // accepted or last bytes received, unit time
  };

  void run() override;  // the server thread
  // Milliseconds the listener still rests after a failed accept; -1 when
  // it does not.
  int acceptRestMs() const;
  void acceptConnections();
  void handleClientConnection(std::unique_ptr<NodeSocket> socket);
  size_t connectionsFrom(uint32_t address) const;
  // Closes the connection idle longest if it has been idle long enough.
  bool evictIdlest(const NodeSocket& newcomer);
  void refuseConnection(NodeSocket& socket);
  void refuseFromAddress(NodeSocket& socket);
  void serveReadable(const std::vector<std::shared_ptr<NodeSocket>>& ready);
  void removeConnection(const std::shared_ptr<NodeSocket>& socket);
  // The hex dump (switch 11) of `count` bytes just read into readBuffer_.
  void dumpReceived(size_t count, int connection) const;

  PaxonNetPreparser preparser_;
  TcpServerSocket listener_;
  const Limits limits_;
  std::mutex mutex_;  // guards connections_
  std::list<std::shared_ptr<NodeSocket>> connections_;
  // Server thread only. peers_ holds the same connections as connections_,
  // by number.
  std::map<int, Peer> peers_;
  std::vector<uint8_t> readBuffer_;
  Clock::time_point acceptResumesAt_{};
  DiagThrottle refusals_;
  DiagThrottle addressRefusals_;
  DiagThrottle evictions_;
};
