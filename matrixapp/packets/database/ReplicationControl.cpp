/*
 * Gives access to the one installed ReplicationControl through Installed, and supplies the answers
 * the base class gives when no real replication stands behind it.
 */
#include "matrixapp/packets/database/ReplicationControl.h"

#include "matrixapp/base/Installed.h"
#include "matrixapp/packets/Packet.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/database/DatabaseCodes.h"

ReplicationControl& ReplicationControl::instance() {
  return Installed<ReplicationControl>::getOrDie("ReplicationControl");
}

ReplicationControl* ReplicationControl::install(ReplicationControl* control) {
  return Installed<ReplicationControl>::exchange(control);
}

bool ReplicationControl::setTorvikReplicationStatus(bool) { return false; }

uint8_t ReplicationControl::getSyncStatus() { return SyncStatus::SYNC_WITH_ALL; }

bool ReplicationControl::getReplicationStatus() { return true; }

void ReplicationControl::reloadNodeList() {}

// The packet is taken by value, so the unnamed parameter destroys it although the answer is false;
// the caller has nothing left to send again.
bool ReplicationControl::process(std::unique_ptr<Packet>) { return false; }

bool ReplicationControl::processForSwitches(std::unique_ptr<Packet>) { return false; }
