/*
 * Forwards the peers' replication status to PersistDB, behind the interface that lets a test
 * supply another store.
 */
#include "matrixapp/replication/ReplicationStatusStore.h"

#include "matrixapp/db/PersistDB.h"

namespace replication_status_store {
namespace {

class NodeTableStore : public ReplicationStatusStore {
 public:
  bool getReplicationStatus(const Uid& peer) override {
    return PersistDB::instance().getReplicationStatus(peer);
  }
  bool setReplicationStatus(const Uid& peer, bool status) override {
    return PersistDB::instance().setReplicationStatus(peer, status);
  }
};

}  // namespace
}  // namespace replication_status_store

ReplicationStatusStore& ReplicationStatusStore::nodeTable() {
  // Created on the first call, which C++ makes thread-safe, and kept until the process ends.
  static replication_status_store::NodeTableStore store;
  return store;
}
