// Where the replication status of each peer is kept across restarts: the
// node table, unless a test gives another store.
//
// Called from the peers' threads; implementations lock themselves.
#pragma once

#include "matrixapp/base/Uid.h"

class ReplicationStatusStore {
 public:
  virtual ~ReplicationStatusStore() = default;

  // The node table of PersistDB; lives for the whole process.
  static ReplicationStatusStore& nodeTable();

  virtual bool getReplicationStatus(const Uid& peer) = 0;
  // False when it could not be stored.
  virtual bool setReplicationStatus(const Uid& peer, bool status) = 0;
};
