// Delivers replicated packets to one peer of the cluster (a switch or the
// management software) over TCP, one request at a time, and judges each
// delivery by the peer's answer. A polling manager (on the master, for a
// peer switch) asks the peer for its replication status whenever no item
// came for the poll interval.
//
// Two truth values come out: the replication status (did every delivery
// since it was last set succeed; kept in the store) and the poll status
// (did the peer answer its last poll with true).
//
// Threads: the manager's own thread runs the transactions and alone uses
// the connection and the transaction's fields; the replication daemon
// calls process(), start(), stop() and the destructor; any thread reads
// and sets the statuses. `statusMutex_` guards both statuses; the store is
// written under it, so stored and kept values never disagree.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/replication/ReplicationStatusStore.h"
#include "matrixapp/replication/rPacketQueue.h"
#include "matrixapp/sync/StopSignal.h"

class TcpClientSocket;

// The time limits of a transaction, in unit time. Tests shorten them.
struct TransactionLimits {
  uint64_t pollMs = 45000;
  int connectSeconds = 10;
  uint64_t answerMs = 30000;
  // Connects one transaction may make while the peer keeps closing.
  int connectsPerTransaction = 3;
};

class NodeTransactionManager {
 public:
  static constexpr size_t kQueueCapacity = 500;
  static constexpr uint8_t kManagementFamily = 0x70;

  // `store` and `clock` must outlive the manager. The thread is not
  // started yet. Polls only when `polling` and the peer is not the
  // management software.
  NodeTransactionManager(const NodeInfo& peer, bool polling, const Uid& ownUid,
                         ReplicationStatusStore& store, const UnitClock& clock,
                         TransactionLimits limits = {});
  // Stops the thread; items still queued are dropped.
  ~NodeTransactionManager();
  NodeTransactionManager(const NodeTransactionManager&) = delete;
  NodeTransactionManager& operator=(const NodeTransactionManager&) = delete;

  void start();
  // Ends the thread after its current step (a connect waits at most its
  // limit; every other wait is cut short) and joins it. The item it cut
  // short is neither delivered nor counted as failed: no status changes.
  void stop();

  // Queues `item`. A null item, or a full queue, refuses it; a refused
  // item is lost to this peer, which is then marked not in sync.
  bool process(rPacketRef item);

  bool getReplicationStatus() const;
  bool getPollStatus() const;
  // Stores a changed status first, then keeps it.
  void setReplicationStatus(bool status);

  const NodeInfo& peer() const { return peer_; }
  bool polls() const { return polls_; }

 private:
  enum class Received { ANSWER, TIMEOUT, CLOSED, STOPPED };

  void run();
  void runTransaction(const rPacketRef& item);
  // Sends `request` and judges the answer; true when delivered.
  bool deliver(const std::vector<uint8_t>& request, bool isPoll);
  bool connect();
  void closeConnection();
  // Reads exactly one answer by its header within the answer limit.
  Received receiveAnswer(std::vector<uint8_t>& answer);
  // 1 readable, 0 deadline passed, -1 stopped.
  int waitReadable(uint64_t deadlineMs);
  void complete(bool isPoll, bool succeeded);
  void setPollStatus(bool status);

  const NodeInfo peer_;
  const Uid ownUid_;
  ReplicationStatusStore& store_;
  const UnitClock& clock_;
  const TransactionLimits limits_;
  const bool polls_;
  const std::vector<uint8_t> pollRequest_;

  rPacketQueue queue_;
  StopSignal stop_;
  std::thread thread_;

  mutable std::mutex statusMutex_;
  bool replicationStatus_;
  bool pollStatus_ = true;

  std::unique_ptr<TcpClientSocket> socket_;
};
