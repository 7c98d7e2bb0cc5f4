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
// Load: at most maxConnections() connections are open at a time, well below
// the descriptor limit, so a peer that opens connections without end cannot
// starve the links, pipes and files of descriptors; a connection beyond the
// limit is accepted and closed at once. After an accept that failed (no
// descriptor left) the listener rests for kAcceptBackoff instead of being
// retried at once. Both are reported at most once per DiagThrottle interval.
// A connection's descriptor is closed as soon as its peer has closed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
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
  // The connection limit: the unit's setting, else the default.
  static constexpr const char* kMaxConnectionsSetting = "tcp_max_connections";
  static constexpr size_t kDefaultMaxConnections = 128;
  static constexpr std::chrono::milliseconds kAcceptBackoff{200};
  // Accepts per pass of the server thread, so that a stream of new
  // connections cannot hold up the reads of the open ones.
  static constexpr int kMaxAcceptsPerPass = 16;

  // Listens on `port` at once (0: an ephemeral port, see port()); the
  // thread is not started. Packets go to `receiveQueue`. The limit is the
  // setting's; `maxConnections` (at least 1) replaces it.
  explicit TcpServer(ControllerQueue& receiveQueue, uint16_t port = kUnitTcpPort);
  TcpServer(ControllerQueue& receiveQueue, uint16_t port, size_t maxConnections);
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
  size_t maxConnections() const { return maxConnections_; }
  // The connection number that `uid` carries in bytes 2 to 5.
  static int connectionNumber(const Uid& uid);

 private:
  using Clock = std::chrono::steady_clock;

  static size_t configuredMaxConnections();
  void run() override;  // the server thread
  // Milliseconds the listener still rests after a failed accept; -1 when
  // it does not.
  int acceptRestMs() const;
  void acceptConnections();
  void handleClientConnection(std::unique_ptr<NodeSocket> socket);
  void refuseConnection(NodeSocket& socket);
  void serveReadable(const std::vector<std::shared_ptr<NodeSocket>>& ready);
  void removeConnection(const std::shared_ptr<NodeSocket>& socket);
  // The hex dump (switch 11) of `count` bytes just read into readBuffer_.
  void dumpReceived(size_t count, int connection) const;

  PaxonNetPreparser preparser_;
  TcpServerSocket listener_;
  const size_t maxConnections_;
  std::mutex mutex_;  // guards connections_
  std::list<std::shared_ptr<NodeSocket>> connections_;
  // Server thread only.
  std::vector<uint8_t> readBuffer_;
  Clock::time_point acceptResumesAt_{};
  DiagThrottle refusals_;
};
