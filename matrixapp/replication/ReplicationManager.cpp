/*
 * Spreads queued packets over the peers of the cluster. Callers put packets into a bounded queue,
 * and one daemon thread hands each to the NodeTransactionManagers chosen by its kind, or
 * broadcasts it while no node list has been read. A reload request goes through the same thread,
 * so the peers are never replaced while an item is being handed out. queueMutex_ guards the queue
 * and its flags, peersMutex_ the peers; no method here holds both at once.
 */
#include "matrixapp/replication/ReplicationManager.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/net/UdpClientSocket.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/database/DatabaseCodes.h"

ReplicationManager::Cluster ReplicationManager::Cluster::nodeTable() {
  Cluster cluster;
  cluster.nodes = [] {
    std::vector<NodeInfo> nodes;
    PersistDB& db = PersistDB::instance();
    // A failed read may leave entries behind, so it is turned into an empty list, which
    // readNodeList() ignores.
    if (db.getNodeCount() == 0 || !db.getNodes(nodes)) nodes.clear();
    return nodes;
  };
  cluster.isMaster = [] { return PersistDB::instance().isMaster(); };
  cluster.ownUid = [] { return UnitIdentity::instance().uid(); };
  return cluster;
}

ReplicationManager::ReplicationManager(Cluster cluster, ReplicationStatusStore& store,
                                       const UnitClock& clock, TransactionLimits limits)
    : cluster_(std::move(cluster)), store_(store), clock_(clock), limits_(limits) {}

// The daemon is joined first, since it could otherwise fill peers_ again. The peers are destroyed
// after the lock is released, because joining their threads may take as long as a connect.
ReplicationManager::~ReplicationManager() {
  killDaemon();
  Peers old;
  {
    std::lock_guard<std::mutex> hold(peersMutex_);
    old.swap(peers_);
  }
}

void ReplicationManager::startDaemon() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { run(); });
}

// The flag is set under the mutex so that the daemon can't miss it between its check and its wait.
// Packets still queued are not handed out.
void ReplicationManager::killDaemon() {
  {
    std::lock_guard<std::mutex> hold(queueMutex_);
    stopping_ = true;
    queueChanged_.notify_all();
  }
  if (!thread_.joinable()) return;
  thread_.join();
  DIAG_IF(QUEUES) << "ReplicationManager::killDaemon - pthread_join successful";
}

bool ReplicationManager::process(std::unique_ptr<Packet> packet) {
  return enqueue(std::move(packet), rPacket::EVERY_PEER);
}

bool ReplicationManager::processForSwitches(std::unique_ptr<Packet> packet) {
  return enqueue(std::move(packet), rPacket::SWITCHES_ONLY);
}

bool ReplicationManager::enqueue(std::unique_ptr<Packet> packet, rPacket::Kind kind) {
  // For a moment two pointers hold the packet, until release() below. If the cast fails, or the
  // packet is null, uidPacket is empty and `packet` still frees what it holds.
  std::unique_ptr<UidPacket> uidPacket(dynamic_cast<UidPacket*>(packet.get()));
  if (!uidPacket) return false;
  static_cast<void>(packet.release());  // uidPacket owns it now
  {
    std::lock_guard<std::mutex> hold(queueMutex_);
    if (queue_.size() < kQueueCapacity) {
      queue_.push_back(std::make_shared<rPacket>(std::move(uidPacket), kind));
      queueChanged_.notify_one();
      return true;
    }
  }
  DIAG_IF(CRITICAL_ERRORS)
      << "ReplicationManager::process - Packet Queue full. Could not replicate packet";
  std::lock_guard<std::mutex> hold(peersMutex_);
  // The packet is lost to exactly the peers its kind would have reached, so just those are marked.
  // The queue lock is already released here.
  for (NodeTransactionManager* peer : peersFor(kind)) peer->setReplicationStatus(false);
  return false;
}

void ReplicationManager::reloadNodeList() {
  std::lock_guard<std::mutex> hold(queueMutex_);
  // A flag, not a count: several requests before the daemon wakes lead to one reload.
  reloadRequested_ = true;
  queueChanged_.notify_one();
}

void ReplicationManager::run() {
  {
    std::lock_guard<std::mutex> hold(peersMutex_);
    readNodeList();
    DIAG_IF(REPLICATION) << "ReplicationManager::ReplicationDaemon::run() - Num NTM:" << std::hex
                         << peers_.size();
  }
  for (;;) {
    rPacketRef item;
    bool reload = false;
    {
      std::unique_lock<std::mutex> hold(queueMutex_);
      queueChanged_.wait(hold, [this] { return stopping_ || reloadRequested_ || !queue_.empty(); });
      if (stopping_) return;
      reload = reloadRequested_;
      reloadRequested_ = false;
      // A reload goes before waiting packets, which stay queued for the new peers. It may also
      // come with an empty queue, so front() is read only when neither stop nor reload ended the
      // wait.
      if (!reload) {
        item = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    if (reload) {
      reset();
    } else {
      handOut(item);
    }
  }
}

void ReplicationManager::reset() {
  DIAG_IF(REPLICATION) << "ReplicationManager::reset()";
  Peers old;
  {
    std::lock_guard<std::mutex> hold(peersMutex_);
    old.swap(peers_);
  }
  // Destroyed outside the lock, so status calls don't wait for the joins; meanwhile they see no
  // peers.
  old.clear();  // each peer's thread ends after its current step
  std::lock_guard<std::mutex> hold(peersMutex_);
  readNodeList();
}

// The caller holds peersMutex_ and has emptied peers_, as this only appends. An empty list returns
// before listRead_ is set.
void ReplicationManager::readNodeList() {
  const std::vector<NodeInfo> nodes = cluster_.nodes();
  if (nodes.empty()) return;
  DIAG_IF(REPLICATION) << "ReplicationManager::readNodeList()- Found NodeList, Size:" << std::hex
                       << nodes.size();
  const Uid own = cluster_.ownUid();
  master_ = cluster_.isMaster();
  if (master_) {
    DIAG_IF(REPLICATION) << "ReplicationManager::readNodeList() - Master Node";
    // The list's order carries over to peers_. On a master, index 0 has a special role in
    // peersFor(), getSyncStatus() and setTorvikReplicationStatus(), so sorting or inserting in
    // front would break them.
    for (const NodeInfo& node : nodes)
      if (node.uid != own)
        peers_.push_back(
            std::make_unique<NodeTransactionManager>(node, true, own, store_, clock_, limits_));
  } else {
    DIAG_IF(REPLICATION) << "ReplicationManager::readNodeList() - Minor Node";
    // A node that isn't master has at most one peer, the second entry of the list, and never polls
    // it.
    if (nodes.size() >= 2)
      peers_.push_back(
          std::make_unique<NodeTransactionManager>(nodes[1], false, own, store_, clock_, limits_));
  }
  listRead_ = true;
  for (auto& peer : peers_) peer->start();
}

// On a master with three peers, SWITCHES_ONLY gives indexes 1 and 2; elsewhere the kind makes no
// difference. The pointers are valid only while the caller holds peersMutex_.
std::vector<NodeTransactionManager*> ReplicationManager::peersFor(rPacket::Kind kind) {
  std::vector<NodeTransactionManager*> chosen;
  const size_t first = kind == rPacket::SWITCHES_ONLY && master_ ? 1 : 0;
  for (size_t i = first; i < peers_.size(); ++i) chosen.push_back(peers_[i].get());
  return chosen;
}

void ReplicationManager::handOut(const rPacketRef& item) {
  std::lock_guard<std::mutex> hold(peersMutex_);
  if (!listRead_) {
    DIAG_IF(REPLICATION) << "ReplicationManager::ReplicationDaemon::run() - Broadcasting";
    broadcast(item);
    return;
  }
  // The result can be ignored: a peer whose queue is full marks itself.
  for (NodeTransactionManager* peer : peersFor(item->kind())) peer->process(item);
}

void ReplicationManager::broadcast(const rPacketRef& item) {
  const std::vector<uint8_t> bytes =
      item->serialize(cluster_.ownUid(), Uid(DeviceFamily::BROADCAST_THIS_SWITCH));
  if (bytes.empty()) return;
  uint16_t count = static_cast<uint16_t>(bytes.size());
  // Leaves room for 8 added bytes within a 16-bit size, so 65527 bytes is the most that passes.
  // Sizes the cast above would truncate are rejected here too.
  if (bytes.size() + 8 > 0xFFFF) return;
  std::vector<uint8_t> tagged(bytes.size() + 8, 0);
  if (!ConfigIdFilter::instance().addConfigId(count, bytes.data(), tagged.data())) return;
  UdpClientSocket socket(kBroadcastPort);
  socket.broadcast(tagged.data(), count);
}

// With no peers the answer is true.
bool ReplicationManager::getReplicationStatus() {
  std::lock_guard<std::mutex> hold(peersMutex_);
  for (const auto& peer : peers_)
    if (!peer->getReplicationStatus()) return false;
  return true;
}

// If only peer 0 missed a delivery and every poll was answered with true, the result is
// SYNC_WITH_MASTER. One failed poll, or another peer that missed something, makes it
// SYNC_WITH_ALL. A master without peers gets SYNC_NOT_REQUIRED.
uint8_t ReplicationManager::getSyncStatus() {
  std::lock_guard<std::mutex> hold(peersMutex_);
  if (!master_ || !listRead_) {
    DIAG_IF(REPLICATION) << "ReplicationManager::getSyncStatus() - Not Master";
    return SyncStatus::SYNC_WITH_ALL;
  }
  bool allReplicated = true, minorsReplicated = true, allPolled = true;
  for (size_t i = 0; i < peers_.size(); ++i) {
    const bool replicated = peers_[i]->getReplicationStatus();
    allReplicated = allReplicated && replicated;
    if (i > 0) minorsReplicated = minorsReplicated && replicated;
    allPolled = allPolled && peers_[i]->getPollStatus();
  }
  const bool managementReplicated = peers_.empty() || peers_[0]->getReplicationStatus();
  DIAG_IF(REPLICATION) << "getSyncStatus()- repStatus:" << allReplicated
                       << " minorRepStatus:" << minorsReplicated
                       << " TorvikRepStatus:" << managementReplicated;
  if (allReplicated && allPolled) return SyncStatus::SYNC_NOT_REQUIRED;
  if (allPolled && !managementReplicated && minorsReplicated) return SyncStatus::SYNC_WITH_MASTER;
  return SyncStatus::SYNC_WITH_ALL;
}

bool ReplicationManager::setTorvikReplicationStatus(bool status) {
  std::lock_guard<std::mutex> hold(peersMutex_);
  // Elsewhere than on a master, index 0 is not the peer meant here, so the call is refused.
  if (!master_ || peers_.empty()) return false;
  peers_[0]->setReplicationStatus(status);
  return true;
}

// Returns copies, so the result stays usable after a reload has replaced the peers.
std::vector<Uid> ReplicationManager::peerUids() {
  std::lock_guard<std::mutex> hold(peersMutex_);
  std::vector<Uid> uids;
  for (const auto& peer : peers_) uids.push_back(peer->peer().uid);
  return uids;
}
