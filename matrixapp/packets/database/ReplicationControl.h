// What the database requests ask of cluster replication, which lives in a
// higher layer and installs itself here at start-up. This base answers as
// a unit that replicates with no peer (tests install it as such): no
// sync status but SYNC_WITH_ALL, replication status good, the management
// software's status not settable, nothing to reload.
//
// Called on the dispatch thread; none of the calls waits for a peer.
#pragma once

#include <cstdint>
#include <memory>

class Packet;

class ReplicationControl {
 public:
  virtual ~ReplicationControl() = default;

  // The one start-up installed.
  static ReplicationControl& instance();
  // Installs `control` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static ReplicationControl* install(ReplicationControl* control);

  // Marks the management software as replicated; false when this unit is
  // not the master or has no peer.
  virtual bool setTorvikReplicationStatus(bool status);
  // SyncStatus::SYNC_WITH_ALL, SYNC_WITH_MASTER or SYNC_NOT_REQUIRED.
  virtual uint8_t getSyncStatus();
  // True when every peer is replicated (also with no peer).
  virtual bool getReplicationStatus();
  // The cluster list changed: peers are rebuilt from it.
  virtual void reloadNodeList();
  // Takes a packet its receive action marked for replication, for every
  // peer or for the peer switches only. False when it was refused (the
  // base refuses all); the packet is gone either way. Never waits.
  virtual bool process(std::unique_ptr<Packet> packet);
  virtual bool processForSwitches(std::unique_ptr<Packet> packet);
};
