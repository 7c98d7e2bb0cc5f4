// Passes packets that receive actions marked for replication to the peers
// of the cluster: on the master the management software (the first peer)
// and every minor switch, on a minor switch the master only. One
// NodeTransactionManager per peer delivers them. Before any cluster list
// was read, replicated packets are broadcast by UDP instead. Also answers
// the database requests' questions about the replication state.
//
// Threads: the dispatch thread queues packets and asks for status; the
// daemon thread hands queued packets to the peers and rebuilds them on a
// reload. Nothing here waits for a peer: a full queue refuses at once.
// `queueMutex_` guards the queue, the reload flag and the stop flag;
// `peersMutex_` guards the peers, the master flag and the list-read flag.
// Order: peersMutex_, then a peer's own status lock; queueMutex_ is never
// held with another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/replication/NodeTransactionManager.h"
#include "matrixapp/replication/rPacket.h"

class ReplicationManager : public ReplicationControl {
 public:
  static constexpr size_t kQueueCapacity = 100;
  static constexpr uint16_t kBroadcastPort = 9737;

  // Where the cluster list comes from: the node table unless a test says.
  struct Cluster {
    std::function<std::vector<NodeInfo>()> nodes;  // in node-id order
    std::function<bool()> isMaster;
    std::function<Uid()> ownUid;
    static Cluster nodeTable();
  };

  // `store` and `clock` must outlive the manager.
  explicit ReplicationManager(Cluster cluster = Cluster::nodeTable(),
                              ReplicationStatusStore& store = ReplicationStatusStore::nodeTable(),
                              const UnitClock& clock = UnitClock::platform(),
                              TransactionLimits limits = {});
  // Ends the daemon and every peer.
  ~ReplicationManager() override;
  ReplicationManager(const ReplicationManager&) = delete;
  ReplicationManager& operator=(const ReplicationManager&) = delete;

  // Starts the daemon thread, which reads the cluster list first.
  void startDaemon();
  void killDaemon();

  bool process(std::unique_ptr<Packet> packet) override;
  bool processForSwitches(std::unique_ptr<Packet> packet) override;
  // Never lost in a full queue: a flag and a wake-up.
  void reloadNodeList() override;
  bool getReplicationStatus() override;
  uint8_t getSyncStatus() override;
  bool setTorvikReplicationStatus(bool status) override;

  // The peers' Uids in list order (tests).
  std::vector<Uid> peerUids();

 private:
  using Peers = std::vector<std::unique_ptr<NodeTransactionManager>>;

  bool enqueue(std::unique_ptr<Packet> packet, rPacket::Kind kind);
  void run();
  void reset();
  // Builds the peers from the cluster list; under peersMutex_.
  void readNodeList();
  void handOut(const rPacketRef& item);
  void broadcast(const rPacketRef& item);
  // The peers a packet of `kind` goes to; under peersMutex_.
  std::vector<NodeTransactionManager*> peersFor(rPacket::Kind kind);

  const Cluster cluster_;
  ReplicationStatusStore& store_;
  const UnitClock& clock_;
  const TransactionLimits limits_;

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<rPacketRef> queue_;
  bool reloadRequested_ = false;
  bool stopping_ = false;

  std::mutex peersMutex_;
  Peers peers_;
  bool master_ = false;
  bool listRead_ = false;

  std::thread thread_;
};
