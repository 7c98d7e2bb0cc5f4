/*
 * Runs the node table on a flash test unit and checks slot bytes, roles, membership lookups and
 * capacity. start() builds a new table on the same unit, so the nodes it knows were read back from
 * flash. Node 2 is the local unit throughout, so the master flag depends on whether node 2 stands
 * second in the list.
 */
#include "matrixapp/db/NodeTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "matrixapp/testing/FlashTestUnit.h"

namespace {

using Bytes = std::vector<uint8_t>;

Uid node(uint8_t n, uint8_t family = 0x20) { return Uid(0, 0, 0, 0, 0, n, family, 0); }
NodeInfo info(uint8_t n, uint8_t family = 0x20) {
  // Node n gets the address 10.99.0.n and firmware revision 1.0.0.0.
  return NodeInfo(node(n, family), 0x0A630000u + n, 9734, 0x01000000);
}

class NodeTableTest : public ::testing::Test {
 protected:
  NodeTableTest() { start(); }
  void start() {
    table = std::make_unique<NodeTable>();
    table->setLocalUid(node(2));
    table->init();
  }

  // Declared before table, so it is built first and destroyed last.
  FlashTestUnit unit;
  std::unique_ptr<NodeTable> table;
};

TEST_F(NodeTableTest, NodeIsStoredInItsSlotImage) {
  const NodeInfo management(Uid(0, 0, 0, 0, 0, 1, 0x70, 0), 0x0A630001, 9734, 0x01000000);
  ASSERT_TRUE(table->setNodes({management}));
  const Bytes expected = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x70, 0x00, 0x0A, 0x63, 0x00,
                          0x01, 0x00, 0x00, 0x26, 0x06, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(unit.bytes(0x606800, 24), expected);
  EXPECT_EQ(unit.bytes(0x606818, 24), Bytes(24, 0xFF));

  ASSERT_TRUE(table->setReplicationStatus(management.uid, false));
  // 0x606815 is the slot start 0x606800 plus the status offset 21.
  EXPECT_EQ(unit.bytes(0x606815, 1), Bytes{0x00});
  start();
  EXPECT_FALSE(table->getReplicationStatus(management.uid));
  ASSERT_TRUE(table->setReplicationStatus(management.uid, true));
  EXPECT_EQ(unit.bytes(0x606815, 1), Bytes{0x01});
  EXPECT_FALSE(table->setReplicationStatus(node(9), true));
  EXPECT_FALSE(table->getReplicationStatus(node(9)));
}

TEST_F(NodeTableTest, TwentyByteFormReadsThePortFromItsLastTwoBytes) {
  Bytes form(20, 0);
  form[6] = 0x20;
  // Bytes 12 and 13 are nonzero to show that reading skips them.
  form[12] = 0x12;
  form[13] = 0x34;
  form[14] = 0x56;
  form[15] = 0x78;
  EXPECT_EQ(NodeInfo(form.data()).port, 0x5678);
}

TEST_F(NodeTableTest, RolesFollowTheListOrder) {
  struct Case {
    std::vector<NodeInfo> nodes;
    bool master;
    uint32_t management;
    uint32_t masterAddress;
  };
  // Fewer than two nodes give no roles; in the last case the local node 2 stands third, so node 3
  // is master.
  const Case cases[] = {
      {{}, false, 0, 0},
      {{info(1, 0x70)}, false, 0, 0},
      {{info(1, 0x70), info(2)}, true, 0x0A630001, 0x0A630002},
      {{info(1, 0x70), info(2), info(3)}, true, 0x0A630001, 0x0A630002},
      {{info(1, 0x70), info(3), info(2)}, false, 0x0A630001, 0x0A630003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes.size());
    table->setNodes(c.nodes);
    EXPECT_EQ(table->isMaster(), c.master);
    EXPECT_EQ(table->managementAddress(), c.management);
    EXPECT_EQ(table->masterAddress(), c.masterAddress);
    std::vector<NodeInfo> stored;
    table->getNodes(stored);
    EXPECT_EQ(stored, c.nodes);
    start();
    EXPECT_EQ(table->isMaster(), c.master);
  }
}

TEST_F(NodeTableTest, MembershipIsByAddress) {
  ASSERT_TRUE(table->setNodes({info(1, 0x70), info(2)}));
  EXPECT_TRUE(table->isPartOfClusterList(0x0A630002));
  EXPECT_FALSE(table->isPartOfClusterList(0x0A630003));
  EXPECT_TRUE(table->verifyUID(node(2)));
  EXPECT_FALSE(table->verifyUID(node(3)));
}

TEST_F(NodeTableTest, RegionHolds255NodesAndAClearStartsAgainAtIdOne) {
  std::vector<NodeInfo> nodes;
  // The counter is an int because a uint8_t could never exceed 255 and end the loop.
  for (int i = 1; i <= 255; ++i) nodes.push_back(info(static_cast<uint8_t>(i)));
  EXPECT_TRUE(table->setNodes(nodes));
  EXPECT_EQ(table->size(), 255u);
  EXPECT_FALSE(table->create(info(0)));
  ASSERT_TRUE(table->clearNodes());
  EXPECT_EQ(unit.bytes(0x606800, 0x1800), Bytes(0x1800, 0xFF));
  EXPECT_TRUE(table->isMaster()) << "roles keep their values until the next list";
  // The restart below must find this node alone, so none of the 255 erased records may come back.
  ASSERT_TRUE(table->create(info(7)));
  start();
  std::vector<NodeInfo> stored;
  table->getNodes(stored);
  EXPECT_EQ(stored, std::vector<NodeInfo>{info(7)});
}

}  // namespace
