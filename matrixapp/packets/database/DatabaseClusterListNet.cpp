/*
 * Carries a whole cluster list in one packet and, on receipt, puts it in place of the stored one.
 * The list lives in nodes_, and the packet size follows from its count. process() checks the
 * sender first and the count second, stores the nodes, has the dependants start over and answers
 * last.
 */
#include "matrixapp/packets/database/DatabaseClusterListNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/database/DatabaseSends.h"
#include "matrixapp/packets/database/ReplicationControl.h"

DatabaseClusterListNet::DatabaseClusterListNet(const Uid& destination, std::vector<NodeInfo> nodes)
    : nodes_(std::move(nodes)) {
  setType(kCommand);
  // getSize() counts nodes_, so the list must already be moved in.
  setExtendedLength(getSize());
  setUids(destination);
}

DatabaseClusterListNet::DatabaseClusterListNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  // A node cut short at the end is dropped: 65 bytes give the nodes at 20 and 40, and 5 bytes are
  // left over.
  for (size_t at = kUidHeaderSize; at + NodeInfo::kSize <= size; at += NodeInfo::kSize)
    nodes_.emplace_back(bytes + at);
}

size_t DatabaseClusterListNet::getSize() const {
  return static_cast<uint16_t>(kUidHeaderSize + NodeInfo::kSize * nodes_.size());
}

void DatabaseClusterListNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  uint8_t* node = out + kUidHeaderSize;
  for (const NodeInfo& info : nodes_) {
    // The size is cut to 16 bits, so a huge list must stop early. With 3280 nodes, 65620 becomes
    // 84 and three nodes are written.
    if (node + NodeInfo::kSize > out + getSize()) break;
    info.toBytes(node);
    node += NodeInfo::kSize;
  }
}

void DatabaseClusterListNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseClusterListNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: " << std::dec << nodes_.size() << " Nodes->\n";
  for (size_t i = 0; i < nodes_.size(); ++i)
    out << " No[" << std::dec << i + 1 << "] Node " << nodes_[i] << "\n";
}

int DatabaseClusterListNetZor::process() {
  // Stays false for a refused sender and for a list that is too long.
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseClusterListNetZor::process()")) {
    if (nodes().size() <= kMaxNodes) {
      result = PersistDB::instance().setNodes(nodes());
    } else {
      DIAG_IF(CRITICAL_ERRORS) << "DatabaseClusterListNetZor::process() - " << nodes().size()
                               << " nodes are more than the node table holds";
    }
    // These come after setNodes() so that they see the new list. They run for an admitted sender
    // even when the list was not stored.
    EventManager::instance().reset();
    ReplicationControl::instance().reloadNodeList();
  }
  DatabaseSends::instance().replyClusterList(port(), source(), result);
  return result;
}
