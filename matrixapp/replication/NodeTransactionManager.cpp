/*
 * Runs the exchange with one peer on a thread of its own: run() takes an item from the queue, or a
 * null when the wait ends without one, and runTransaction() turns it into request bytes. deliver()
 * sends these over a connection kept between transactions, reads the answer and lets PeerAnswer
 * judge it; complete() records the outcome. A failed item lowers the replication status, and no
 * transaction raises it again. The stop signal is checked between steps and also interrupts the
 * wait for an answer.
 */
#include "matrixapp/replication/NodeTransactionManager.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>

#include "matrixapp/base/Debug.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/packets/database/Database.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/replication/PeerAnswer.h"

namespace node_transaction_manager {
namespace {

constexpr size_t kAnswerHeaderSize = 4;
constexpr size_t kCommandOffset = 3;
constexpr uint8_t kLongForm = 0xFF;
// An index into the Uid itself, not into a packet.
constexpr size_t kFamilyByte = 6;

// The whole length of a packet from its 4-byte header.
size_t lengthFromHeader(const uint8_t* header) {
  // The length field doesn't count the three bytes before the command. A third byte of 19 means 22
  // bytes in all; 01 00 FF means 256 + 3 = 259. A length of 0 gives 3, less than the header
  // already read, so the answer is cut to 3 bytes and judge() refuses it.
  if (header[2] == kLongForm) return ((size_t{header[0]} << 8) | header[1]) + 3;
  return size_t{header[2]} + 3;
}

// Only sent, never received here.
class PollRequest : public Database {
 public:
  using Database::Database;
  int process() override { return 0; }
};

std::vector<uint8_t> makePollRequest(const Uid& peer, const Uid& own) {
  PollRequest poll(peer, DatabasePurpose::GET_REPLICATION_STATUS);
  poll.setUids(peer, own);
  return poll.toBytes();
}

}  // namespace
}  // namespace node_transaction_manager

// polls_ is declared before pollRequest_ in the class and so is initialised first; pollRequest_
// depends on that order. The poll never changes, so its bytes are built once here.
NodeTransactionManager::NodeTransactionManager(const NodeInfo& peer, bool polling,
                                               const Uid& ownUid, ReplicationStatusStore& store,
                                               const UnitClock& clock, TransactionLimits limits)
    : peer_(peer),
      ownUid_(ownUid),
      store_(store),
      clock_(clock),
      limits_(limits),
      polls_(polling &&
             peer.uid.data()[node_transaction_manager::kFamilyByte] != kManagementFamily),
      pollRequest_(polls_ ? node_transaction_manager::makePollRequest(peer.uid, ownUid)
                          : std::vector<uint8_t>{}),
      queue_(kQueueCapacity, clock),
      replicationStatus_(store.getReplicationStatus(peer.uid)) {
  DIAG_IF(REPLICATION) << "NodeTransactionManager() - Initial replicationStatus=" << std::hex
                       << replicationStatus_;
  if (polls_) queue_.setTimedWait(limits_.pollMs);
}

NodeTransactionManager::~NodeTransactionManager() { stop(); }

// The signal is lowered before the thread exists, otherwise a start after a stop would end at
// once.
void NodeTransactionManager::start() {
  if (thread_.joinable()) return;
  stop_.reset();
  thread_ = std::thread([this] { run(); });
}

// The signal must be raised before the queue is woken, so that the thread finds it raised when
// get() returns. A repeated call, such as the destructor's, finds nothing to join.
void NodeTransactionManager::stop() {
  stop_.raise();
  queue_.wake();
  if (thread_.joinable()) thread_.join();
}

// Null is refused because run() takes a null from the queue for a due poll. That refusal leaves
// the status alone; a full queue lowers it.
bool NodeTransactionManager::process(rPacketRef item) {
  if (!item) return false;
  if (queue_.put(std::move(item))) return true;
  DIAG_IF(CRITICAL_ERRORS)
      << "NodeTransactionManager::process - Packet Queue full. Could not replicate packet";
  setReplicationStatus(false);
  return false;
}

bool NodeTransactionManager::getReplicationStatus() const {
  std::lock_guard<std::mutex> hold(statusMutex_);
  return replicationStatus_;
}

bool NodeTransactionManager::getPollStatus() const {
  std::lock_guard<std::mutex> hold(statusMutex_);
  return pollStatus_;
}

void NodeTransactionManager::setReplicationStatus(bool status) {
  std::lock_guard<std::mutex> hold(statusMutex_);
  if (status == replicationStatus_) return;
  store_.setReplicationStatus(peer_.uid, status);
  replicationStatus_ = status;
}

void NodeTransactionManager::setPollStatus(bool status) {
  std::lock_guard<std::mutex> hold(statusMutex_);
  pollStatus_ = status;
}

void NodeTransactionManager::run() {
  DIAG_IF(REPLICATION) << "NodeTransactionManager::TransactioDaemon::run() - Starting daemon";
  while (!stop_.raised()) {
    rPacketRef item = queue_.get();
    // The wake from stop() also ends get(), and must not be taken for a due poll.
    if (stop_.raised()) break;
    if (item || polls_) runTransaction(item);
  }
  // Closed here because the socket belongs to this thread.
  closeConnection();
  DIAG_IF(REPLICATION) << "NodeTransactionManager::TransactioDaemon::run() - Daemon exiting";
}

void NodeTransactionManager::runTransaction(const rPacketRef& item) {
  const bool isPoll = !item;
  // An item that serializes to nothing counts as a failed delivery without touching the
  // connection.
  const std::vector<uint8_t> request = isPoll ? pollRequest_ : item->serialize(ownUid_, peer_.uid);
  const bool delivered = !request.empty() && deliver(request, isPoll);
  // A stop (a reload of the cluster list) cut it short: the next list's
  // stored status stands, nothing is recorded for this item.
  if (!delivered && stop_.raised()) return;
  complete(isPoll, delivered);
}

// Sends again only when the peer closed before any byte of an answer, as a kept connection may
// have gone stale. That first try costs no connect, so with a limit of 3 the same request can go
// out four times.
bool NodeTransactionManager::deliver(const std::vector<uint8_t>& request, bool isPoll) {
  const uint8_t requestCommand = request.size() > node_transaction_manager::kCommandOffset
                                     ? request[node_transaction_manager::kCommandOffset]
                                     : 0;
  int connects = 0;
  for (;;) {
    if (!socket_ || !socket_->isConnected()) {
      if (connects >= limits_.connectsPerTransaction || stop_.raised()) return false;
      ++connects;
      if (!connect()) return false;
    }
    // After a partial send the peer would take the next request for the rest of this one, so the
    // connection is given up.
    if (socket_->send(request.data(), request.size()) != static_cast<int>(request.size())) {
      closeConnection();
      return false;
    }
    if (PeerAnswer::isUnanswered(requestCommand)) return true;
    std::vector<uint8_t> answer;
    const Received received = receiveAnswer(answer);
    if (received == Received::ANSWER) {
      const PeerAnswer::Verdict verdict =
          PeerAnswer::judge(requestCommand, answer.data(), answer.size());
      // A poll answered with result 0 is delivered all the same, yet sets the poll status to
      // false.
      if (isPoll) setPollStatus(verdict.pollAnswered && verdict.pollResult);
      return verdict.delivered;
    }
    closeConnection();
    if (received != Received::CLOSED) return false;
  }
}

bool NodeTransactionManager::connect() {
  closeConnection();
  socket_ = std::make_unique<TcpClientSocket>();
  // The peer's address is kept in host byte order, hence the conversion.
  if (socket_->connectNonBlocking(htonl(peer_.address), peer_.port, limits_.connectSeconds))
    return true;
  closeConnection();
  return false;
}

void NodeTransactionManager::closeConnection() { socket_.reset(); }

// One deadline covers header and body, so a peer sending byte by byte can't extend it. Each read
// asks for no more than is still wanted, which leaves later bytes in the socket.
NodeTransactionManager::Received NodeTransactionManager::receiveAnswer(
    std::vector<uint8_t>& answer) {
  const uint64_t deadline = clock_.nowMs() + limits_.answerMs;
  size_t wanted = node_transaction_manager::kAnswerHeaderSize;
  answer.assign(wanted, 0);
  size_t got = 0;
  while (got < wanted) {
    const int ready = waitReadable(deadline);
    if (ready < 0) return Received::STOPPED;
    if (ready == 0) {
      DIAG_IF(REPLICATION) << "handleRecvState() - Timeout: " << std::hex << peer_.address;
      return Received::TIMEOUT;
    }
    const int count = socket_->receive(answer.data() + got, wanted - got);
    if (count <= 0) {
      DIAG_IF(REPLICATION) << "handleRecvState() - Read Error | Connection closed, " << std::hex
                           << peer_.address;
      if (got == 0) return Received::CLOSED;
      // Cut to what arrived, so that judge() doesn't take the zero fill for received bytes.
      answer.resize(got);
      return Received::ANSWER;
    }
    got += static_cast<size_t>(count);
    if (got == node_transaction_manager::kAnswerHeaderSize &&
        wanted == node_transaction_manager::kAnswerHeaderSize) {
      wanted = node_transaction_manager::lengthFromHeader(answer.data());
      answer.resize(wanted, 0);
    }
  }
  return Received::ANSWER;
}

int NodeTransactionManager::waitReadable(uint64_t deadlineMs) {
  pollfd fds[2] = {{socket_->fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  for (;;) {
    if (stop_.raised()) return -1;
    const uint64_t now = clock_.nowMs();
    if (now >= deadlineMs) return 0;
    // A poll that times out doesn't decide the deadline; the loop asks the unit clock again.
    const int ready = ::poll(fds, 2, realPollTimeout(static_cast<long>(deadlineMs - now)));
    // A stop wins even when an answer is ready too.
    if (ready > 0 && fds[1].revents != 0) return -1;
    if (ready > 0) return 1;
    // An interrupted poll is repeated with the time left; other errors are reported like a passed
    // deadline.
    if (ready < 0 && errno != EINTR) return 0;
  }
}

void NodeTransactionManager::complete(bool isPoll, bool succeeded) {
  if (isPoll) {
    if (!succeeded) setPollStatus(false);
    DIAG_IF(REPLICATION) << (succeeded ? "TransactionComplete() - Polling succeeded to ipaddress:"
                                       : "TransactionComplete() - Polling failed to ipaddress:")
                         << std::hex << peer_.address;
    return;
  }
  // Success leaves the status as it is: an earlier lost item is still missing at the peer, so only
  // an outside setReplicationStatus(true) clears the failure.
  if (!succeeded) setReplicationStatus(false);
  DIAG_IF(REPLICATION) << (succeeded ? "TransactionComplete() - Replication succeeded to ipaddress:"
                                     : "TransactionComplete() - Replication failed to ipaddress:")
                       << std::hex << peer_.address;
}
