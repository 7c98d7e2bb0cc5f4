/*
 * Keeps the cluster's nodes in flash slots and in a map by node id, and derives from the map which
 * node is the management software and which the master. init() fills the map from flash through
 * admit(); create() and remove() change flash first and the map only on success. The roles are a
 * stored result: create(), remove() and clearNodes() leave them alone, while init(), setNodes()
 * and isMasterNode() work them out again.
 */
#include "matrixapp/db/NodeTable.h"

#include "matrixapp/base/Debug.h"

namespace {

const TableTexts kNodeTexts = {
    " NodeID: Invalid ",
    false,
    "NodeTable::fetchNodeRecord() - failed to read ",
    true,
    "NodeTable::create() - Taking a slot off the deleted list ",
    "NodeTable::create() - No space in node table and no deleted records to reclaim",
};
const char* const kNodeMarkFailed = "NodeTable::remove() - failed to set deleted flag ";

}  // namespace

NodeTable::NodeTable() : AbstractTable({START, LIMIT, NodeRecord::SLOT_SIZE}, kNodeTexts) {}

void NodeTable::init() {
  index_.clear();
  // Starts at 0 so that admit() can raise it to the highest id found; the increment after the scan
  // turns that into the next id. An empty region gives 1, ids 1 to 3 give 4.
  nextId_ = 0;
  master_ = false;
  managementAddress_ = 0;
  masterAddress_ = 0;
  if (tracing()) Diag() << "NodeTable::init() - Start 0x" << std::hex << START;
  scanRegion([this](uint32_t address, const uint8_t* image) { admit(address, image); });
  ++nextId_;
  isMasterNode();
  if (tracing()) {
    Diag() << "NodeTable::init() - End 0x" << std::hex << nextFree();
    Diag() << statsText(index_.size());
    writeDiagLine("");
  }
}

// A second record of a node id is reported and marked deleted, so it
// cannot come back when the first is removed.
void NodeTable::admit(uint32_t address, const uint8_t* image) {
  auto record = std::make_unique<NodeRecord>(address, image);
  if (tracing()) Diag() << *record;
  if (record->nodeId > nextId_) nextId_ = record->nodeId;
  if (index_.count(record->nodeId) != 0) {
    if (reporting()) Diag() << "NodeTable::init() - failed to insert " << *record;
    retire(*record, kNodeMarkFailed);
    return;
  }
  const uint8_t id = record->nodeId;
  index_.emplace(id, std::move(record));
}

bool NodeTable::create(const NodeInfo& info) {
  uint32_t slot = 0;
  if (!takeSlot(slot)) return false;
  auto record = std::make_unique<NodeRecord>(slot, nextId_, info);
  // The id check comes first, so nothing is stored under an id already indexed. On either failure
  // the slot goes back and nextId_ stays, leaving no gap in the ids.
  if (index_.count(record->nodeId) != 0 || !record->store()) {
    if (reporting()) Diag() << "NodeTable::create() - failed to create " << *record;
    giveBack(slot);
    return false;
  }
  ++nextId_;
  if (tracing()) Diag() << "NodeTable::create() - " << *record;
  const uint8_t id = record->nodeId;
  index_.emplace(id, std::move(record));
  return true;
}

bool NodeTable::remove(uint8_t nodeId) {
  auto it = index_.find(nodeId);
  // If marking the record in flash fails, its index entry stays too.
  if (it == index_.end() || !retire(*it->second, kNodeMarkFailed)) return false;
  if (tracing())
    Diag() << "NodeTable::remove() - Deleted record 0x" << std::hex << it->second->address();
  index_.erase(it);
  return true;
}

void NodeTable::getNodes(std::vector<NodeInfo>& nodes) const {
  // Appends without emptying the vector first; the map's key order gives node-id order.
  for (const auto& entry : index_) nodes.push_back(entry.second->info);
}

bool NodeTable::setNodes(const std::vector<NodeInfo>& nodes) {
  // Clearing first restarts the ids at 1, so a node's id matches its place in the list, on which
  // the roles depend.
  bool result = clearNodes();
  if (tracing()) Diag() << "NodeTable::setNodes() - " << nodes.size() << " Nodes ";
  for (const NodeInfo& node : nodes) result = create(node);
  isMasterNode();
  return result;
}

bool NodeTable::clearNodes() {
  if (tracing()) Diag() << "NodeTable::clearNodes() - " << index_.size() << " Nodes";
  index_.clear();
  nextId_ = 1;
  return eraseUsed();
}

// The map is keyed by id, so a uid needs a linear search, and the lowest id wins if two nodes
// share one. The record stays owned by index_ and the pointer dies with its entry.
NodeRecord* NodeTable::findByUid(const Uid& uid) const {
  for (const auto& entry : index_) {
    if (entry.second->info.uid == uid) return entry.second.get();
  }
  return nullptr;
}

bool NodeTable::setReplicationStatus(const Uid& uid, bool status) {
  NodeRecord* node = findByUid(uid);
  if (node == nullptr) {
    if (reporting()) Diag() << "NodeTable::setReplicationStatus() - failed to find " << uid;
    return false;
  }
  if (tracing())
    Diag() << "NodeTable::setReplicationStatus() - status now " << (status ? 1 : 0) << " of "
           << uid;
  return node->storeSyncStatus(status);
}

// False can mean an unknown node as well as a failed replication; verifyUID() tells them apart.
bool NodeTable::getReplicationStatus(const Uid& uid) const {
  const NodeRecord* node = findByUid(uid);
  if (node == nullptr) {
    if (reporting()) Diag() << "NodeTable::getReplicationStatus() - can't find " << uid;
    return false;
  }
  if (tracing()) Diag() << "NodeTable::getReplicationStatus() - found " << uid;
  return node->syncStatus;
}

bool NodeTable::isMasterNode() {
  if (index_.size() < 2) {
    if (reporting()) Diag() << "NodeTable::isMasterNode() - no master node";
    master_ = false;
    managementAddress_ = 0;
    masterAddress_ = 0;
    return master_;
  }
  // Map order is id order, so the first entry is the management software and the second the
  // master. With nodes 1, 3, 2 in the list and node 2 as the local one, node 3 is master and the
  // flag is false.
  auto it = index_.begin();
  const NodeInfo& management = it->second->info;
  const NodeInfo& masterNode = (++it)->second->info;
  managementAddress_ = management.address;
  masterAddress_ = masterNode.address;
  // Compares with the uid set so far, so setLocalUid() has to come before init() or setNodes().
  master_ = masterNode.uid == localUid_;
  if (reporting()) {
    Diag() << "NodeTable::isMasterNode() - Torvik is " << management.uid << " Ip " << std::hex
           << managementAddress_;
    Diag() << " MasterNode is " << masterNode.uid << " LocalNode is " << localUid_;
    Diag() << (master_ ? " I am the master" : " I am just a minor node");
  }
  return master_;
}

bool NodeTable::verifyUID(const Uid& uid) const {
  if (findByUid(uid) != nullptr) return true;
  if (reporting()) Diag() << "NodeTable::verifyUID() - can't find " << uid << " in Node Table";
  return false;
}

bool NodeTable::isPartOfClusterList(uint32_t address) const {
  for (const auto& entry : index_) {
    if (entry.second->info.address == address) {
      if (tracing()) Diag() << "NodeTable::isPartOfClusterList() - found " << address;
      return true;
    }
  }
  if (reporting()) Diag() << "NodeTable::isPartOfClusterList() - can't find " << address;
  return false;
}
