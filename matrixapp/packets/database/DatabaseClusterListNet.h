// The cluster list (0x6E, long form): from byte 20, one 20-byte NodeInfo
// per node, in the cluster's order: the management software first, the
// master switch second, then the minor switches. The count follows from
// the length.
#pragma once

#include <vector>

#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseClusterListNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6E;
  // The node table holds no more.
  static constexpr size_t kMaxNodes = 255;

  DatabaseClusterListNet(const Uid& destination, std::vector<NodeInfo> nodes);
  // From `size` (at least 4) received bytes: as many whole nodes as came.
  DatabaseClusterListNet(const uint8_t* bytes, size_t size);

  const std::vector<NodeInfo>& nodes() const { return nodes_; }

  // 20 + 20 per node, kept to 16 bits.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  std::vector<NodeInfo> nodes_;
};

// For a sender the change rule admits and a list the node table can hold,
// replaces the cluster list; then the event sender and replication re-read
// it. Answered with CLUSTER_LIST and the result (0 for a refusal, with the
// table untouched).
class DatabaseClusterListNetZor : public DatabaseClusterListNet {
 public:
  using DatabaseClusterListNet::DatabaseClusterListNet;
  int process() override;
};
