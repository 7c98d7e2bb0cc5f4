// The cluster list in the node region of the flash area (0x606800..
// 0x607FFF, 255 slots of 24 bytes), indexed by node id in list order. The
// first node is the management software, the second the master switch,
// every further one a minor switch; this switch is the master when the
// second node's uid is its own. Per node it keeps whether replication to
// it last succeeded.
//
// No lock of its own: PersistDB serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/db/AbstractTable.h"
#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/db/NodeRecord.h"

class NodeTable : public AbstractTable {
 public:
  static constexpr uint32_t START = 0x606800;
  static constexpr uint32_t LIMIT = 0x607FFF;

  NodeTable();

  // The unit's own uid, which decides whether it is the master.
  void setLocalUid(const Uid& uid) { localUid_ = uid; }

  // The start-up scan, then the roles.
  void init();

  // Appends a node with the next id.
  bool create(const NodeInfo& info);
  // False when no node has that id.
  bool remove(uint8_t nodeId);
  // Every node's info in node-id order.
  void getNodes(std::vector<NodeInfo>& nodes) const;
  // Replaces the list (ids 1, 2, ... in list order) and works out the roles.
  // The result of the last create (of the clear for an empty list).
  bool setNodes(const std::vector<NodeInfo>& nodes);
  // Empties the table; the roles keep their values until the next setNodes.
  bool clearNodes();

  bool setReplicationStatus(const Uid& uid, bool status);
  // False when no node has that uid.
  bool getReplicationStatus(const Uid& uid) const;

  // Works out the roles from the list; returns the master flag.
  bool isMasterNode();
  bool verifyUID(const Uid& uid) const;
  bool isPartOfClusterList(uint32_t address) const;

  size_t size() const { return index_.size(); }
  bool isMaster() const { return master_; }
  uint32_t managementAddress() const { return managementAddress_; }
  uint32_t masterAddress() const { return masterAddress_; }

 private:
  void admit(uint32_t address, const uint8_t* image);
  NodeRecord* findByUid(const Uid& uid) const;

  std::map<uint8_t, std::unique_ptr<NodeRecord>> index_;
  uint8_t nextId_ = 1;
  bool master_ = false;
  uint32_t managementAddress_ = 0;
  uint32_t masterAddress_ = 0;
  Uid localUid_;
};
