/*
 * Maps a cluster node to and from its flash slot image and prints it. The whole image is filled
 * through writeFields(), while a later change of sync status writes its one byte in place.
 */
#include "matrixapp/db/NodeRecord.h"

#include "matrixapp/db/FlashHandler.h"

NodeRecord::NodeRecord(uint32_t address, const uint8_t* image)
    : AbstractRecord(address),
      nodeId(image[0]),
      info(image + 1),
      syncStatus(image[SYNC_STATUS_OFFSET] != 0x00) {}

// A stored record's status byte stays 0xFF until a status is set.
void NodeRecord::writeFields(uint8_t* image) const {
  image[0] = nodeId;
  info.toBytes(image + 1);
  image[SYNC_STATUS_OFFSET] = syncStatus ? 0xFF : 0x00;
}

bool NodeRecord::storeSyncStatus(bool status) {
  // Set before the write, so the object holds the new status even if the flash write fails.
  syncStatus = status;
  const uint8_t value = status ? 0x01 : 0x00;
  return FlashHandler::instance().write(address() + SYNC_STATUS_OFFSET, &value, 1);
}

std::ostream& operator<<(std::ostream& os, const NodeRecord& r) {
  const auto flags = os.flags();
  // The cast keeps the id from printing as a character.
  os << " NodeID: " << std::dec << unsigned(r.nodeId) << "\t" << r.info << " Addr 0x" << std::hex
     << r.address() << " Sync Status " << (r.syncStatus ? "OK" : "Failed");
  os.flags(flags);
  return os;
}
