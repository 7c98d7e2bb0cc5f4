// One cluster node in a 24-byte flash slot:
//   0 node id   1 NodeInfo (20-byte form)   21 sync status   22 0xFF
//   23 marker
// The sync status byte reads as true for any value but 0x00.
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/db/AbstractRecord.h"
#include "matrixapp/db/NodeInfo.h"

class NodeRecord : public AbstractRecord {
 public:
  static constexpr uint32_t SLOT_SIZE = 24;
  static constexpr uint32_t SYNC_STATUS_OFFSET = 21;

  NodeRecord(uint32_t address, uint8_t nodeId, const NodeInfo& info)
      : AbstractRecord(address), nodeId(nodeId), info(info) {}
  // From a live slot image.
  NodeRecord(uint32_t address, const uint8_t* image);

  size_t slotSize() const override { return SLOT_SIZE; }

  // Sets the sync status and writes its byte (0x00 or 0x01) alone.
  bool storeSyncStatus(bool status);

  uint8_t nodeId;
  NodeInfo info;
  bool syncStatus = true;  // replication to the node last succeeded

 protected:
  void writeFields(uint8_t* image) const override;
};

std::ostream& operator<<(std::ostream& os, const NodeRecord& record);
