/*
 * Checks how DynamicDB keeps track of ports and what is attached to them: links, devices, switch
 * entries, remote pods and logged-in users. The fixture gives each test its own database with 16
 * ports on one side (1 to 16) and 64 on the other (129 to 192). Tests fill it through the add
 * calls, using Uids from three small builders and block lists from sysInfo, then query it by port
 * or by Uid. Several tests repeat or undo a step to see what a refusal or removal leaves behind.
 * The last one runs writers and readers on one database in parallel.
 */
#include "matrixapp/db/DynamicDB.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The seventh byte sets the three kinds apart: 0x10, 0x40 and 0x20. The database depends on it,
// since addConnectedZor refuses a station Uid further down.
Uid pod(uint8_t n) { return Uid(0, 0, 0, 0, 0, n, 0x10, 0x10); }
Uid station(uint8_t n) { return Uid(0, 0, 0, 0, 0, n, 0x40, 0x10); }
Uid zor(uint8_t n) { return Uid(0, 0, 0, 0, 0, n, 0x20, 0x10); }

// A block list with the given application version and capability word.
SystemInformation sysInfo(uint32_t appVersion, uint32_t caps = 0, uint8_t serverSide = 1) {
  // A block opens with the number of bytes that follow, then its type: 9 and 2, 9 and 3, 5 and 11.
  // That makes 10 + 10 + 6 = 26 bytes. The 3 that ends the first block is the block count, so
  // adding a block means changing it too.
  const uint8_t list[] = {9,
                          2,
                          0,
                          0,
                          1,
                          serverSide,
                          0,
                          0,
                          1,
                          3,  // hardware, 3 blocks
                          9,
                          3,
                          uint8_t(appVersion >> 24),
                          uint8_t(appVersion >> 16),
                          uint8_t(appVersion >> 8),
                          uint8_t(appVersion),
                          0,
                          0,
                          0,
                          1,  // firmware
                          5,
                          11,
                          uint8_t(caps >> 24),
                          uint8_t(caps >> 16),
                          uint8_t(caps >> 8),
                          uint8_t(caps)};
  SystemInformation info;
  EXPECT_EQ(info.read(list, sizeof list), static_cast<int32_t>(sizeof list));
  return info;
}

class DynamicDBTest : public ::testing::Test {
 protected:
  DynamicDB db{16, 64};
};

}  // namespace

TEST_F(DynamicDBTest, PortBoundsOfBothSides) {
  struct Case {
    int port;
    bool kiv;
    bool cip;
  } cases[] = {{0, false, false},   {1, true, false},   {16, true, false},  {17, false, false},
               {128, false, false}, {129, false, true}, {192, false, true}, {193, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(db.isKivSidePort(c.port), c.kiv) << c.port;
    EXPECT_EQ(db.isCipSidePort(c.port), c.cip) << c.port;
  }
  // The second side starts at 129 whatever the size of the first; 16 ports end at 128 + 16 = 144.
  DynamicDB small(4, 16);
  EXPECT_FALSE(small.isKivSidePort(5));
  EXPECT_TRUE(small.isCipSidePort(144));
  EXPECT_FALSE(small.isCipSidePort(145));
}

TEST_F(DynamicDBTest, PodOnTwoPortsSharesOneDevice) {
  ASSERT_TRUE(db.addConnectedCip(130, 2, pod(1)));
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  EXPECT_EQ(db.getPortByUid(pod(1)), 129);
  EXPECT_EQ(db.getDeviceLinkCount(130), 2);
  EXPECT_TRUE(db.setDeviceNameByPort(129, WideName("srv")));
  EXPECT_EQ(db.getDeviceName(130), WideName("srv"));
  // The device lives on while one link refers to it: the name set through 129 is still found
  // through 130 and goes with the second removal.
  EXPECT_TRUE(db.removePort(129));
  EXPECT_EQ(db.getDeviceLinkCount(130), 1);
  EXPECT_EQ(db.getDeviceName(130), WideName("srv"));
  EXPECT_TRUE(db.removePort(130));
  EXPECT_FALSE(db.isCipConnected(pod(1)));
  EXPECT_FALSE(db.removePort(130));
}

TEST_F(DynamicDBTest, RefusalsLeaveEverythingAsItWas) {
  ASSERT_TRUE(db.addConnectedKiv(1, 1, station(1)));
  EXPECT_FALSE(db.addConnectedKiv(2, 1, station(1)));  // already connected elsewhere
  EXPECT_FALSE(db.isPortConnected(2));

  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  ASSERT_TRUE(db.addConnectedCip(130, 1, pod(2)));
  // pod(1) could take a second link, so this refusal comes from port 130 being occupied. The next
  // two checks would expose a half-done add: a link count already raised to 2, or pod(2) replaced.
  EXPECT_FALSE(db.addConnectedCip(130, 1, pod(1)));  // occupied port
  EXPECT_EQ(db.getDeviceLinkCount(129), 1);
  EXPECT_EQ(db.getDeviceUid(130), pod(2));

  EXPECT_FALSE(db.addConnectedZor(131, 1, station(2)));  // not a switch
  EXPECT_FALSE(db.isPortConnected(131));

  // Without a link the state reads 0 but the count reads -1, which keeps an empty port apart from
  // a link that has no users.
  EXPECT_EQ(db.getLinkState(5), 0);  // lookup adds nothing
  EXPECT_EQ(db.getLinkCount(5), -1);
  EXPECT_FALSE(db.isPortConnected(5));
  EXPECT_FALSE(db.isFullyInitialized(4));
}

// The argument is the number of connected devices expected. With two connected, 2 succeeds once
// both have a name and system information, while 3 still fails.
TEST_F(DynamicDBTest, FullyInitializedNeedsNameAndSystemInformation) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  ASSERT_TRUE(db.addConnectedKiv(1, 1, station(1)));
  EXPECT_FALSE(db.isFullyInitialized(2));
  db.setDeviceNameByPort(129, WideName("a"));
  db.setSystemInformation(129, sysInfo(0x01000000));
  db.setDeviceNameByUid(station(1), WideName("b"));
  EXPECT_FALSE(db.isFullyInitialized(2));
  db.setSystemInformation(1, sysInfo(0x01000000));
  EXPECT_TRUE(db.isFullyInitialized(2));
  EXPECT_FALSE(db.isFullyInitialized(3));
}

TEST_F(DynamicDBTest, UserCountsNeverUnderflow) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  // A count of 0 is not lowered; reaching -1 would look like a port without a link.
  EXPECT_FALSE(db.decrementLinkCount(129));
  EXPECT_EQ(db.getLinkCount(129), 0);
  db.setLinkUid(129, pod(1));
  EXPECT_TRUE(db.incrementLinkCount(129));
  EXPECT_EQ(db.getLinkState(129), USED);
  EXPECT_TRUE(db.isLinkInUse(129));
  // Going from 1 user to 0 does more than count: it returns the state to UNUSED and clears the Uid
  // set above.
  EXPECT_TRUE(db.decrementLinkCount(129));
  EXPECT_EQ(db.getLinkCount(129), 0);
  EXPECT_EQ(db.getLinkState(129), UNUSED);
  EXPECT_FALSE(db.getLinkUid(129).isValid());
  EXPECT_FALSE(db.decrementLinkCount(200));
}

TEST_F(DynamicDBTest, CipPortInUsePrefersUsedLink) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  ASSERT_TRUE(db.addConnectedCip(130, 2, pod(1)));
  EXPECT_EQ(db.getCipPortInUse(pod(1)), 129);
  db.setLinkState(130, USED);
  EXPECT_EQ(db.getCipPortInUse(pod(1)), 130);
  EXPECT_EQ(db.getCipPortInUse(pod(9)), 0);
}

TEST_F(DynamicDBTest, SwitchTableKeepsFirstEntry) {
  db.addSwitch(3, 129);
  // Port 3 already leads to 129, so this changes nothing; re-routing takes a removeSwitch first,
  // as below.
  db.addSwitch(3, 130);
  db.addSwitch(4, 129);
  EXPECT_EQ(db.getSwitchedCipPort(3), 129);
  EXPECT_EQ(db.getKivPortsSwitchedTo(129), (std::vector<int>{3, 4}));
  EXPECT_TRUE(db.isCipPortSwitched(129));
  EXPECT_FALSE(db.isCipPortSwitched(130));
  db.removeSwitch(3);
  db.addSwitch(3, 130);
  EXPECT_EQ(db.getSwitchedCipPort(3), 130);
  EXPECT_FALSE(db.isKivPortSwitched(5));
  EXPECT_EQ(db.getSwitchedCipPort(5), 0);
}

TEST_F(DynamicDBTest, RemoteCipRoutesThroughSwitches) {
  ASSERT_TRUE(db.addConnectedZor(140, 1, zor(1)));
  ASSERT_TRUE(db.addConnectedZor(141, 1, zor(2)));
  EXPECT_TRUE(db.remoteCipConnected(140, pod(7), WideName("p")));
  EXPECT_TRUE(db.remoteCipConnected(140, pod(7), WideName("other")));
  EXPECT_EQ(db.getPathCount(pod(7), 0), 1);
  EXPECT_EQ(db.getRemoteCipNames()[0].name, WideName("p"));
  EXPECT_TRUE(db.remoteCipConnected(141, pod(7), WideName("p")));
  EXPECT_EQ(db.getPathCount(pod(7), 0), 2);
  EXPECT_TRUE(db.isRemoteCipReachableVia(141, pod(7)));
  // The result tells whether the pod can still be reached: true here because 141 remains, false
  // below when the last route goes and the pod is forgotten.
  EXPECT_TRUE(db.remoteCipDisconnected(140, pod(7)));
  EXPECT_FALSE(db.isRemoteCipReachableVia(140, pod(7)));
  EXPECT_FALSE(db.remoteCipDisconnected(141, pod(7)));
  EXPECT_FALSE(db.isRemoteCip(pod(7)));
  EXPECT_FALSE(db.remoteCipConnected(150, pod(7), WideName("p")));  // no link
}

TEST_F(DynamicDBTest, DetachingASwitchKeepsPodsReachableElsewhere) {
  ASSERT_TRUE(db.addConnectedZor(140, 1, zor(1)));
  ASSERT_TRUE(db.addConnectedZor(141, 1, zor(2)));
  db.remoteCipConnected(140, pod(7), WideName("shared"));
  db.remoteCipConnected(141, pod(7), WideName("shared"));
  db.remoteCipConnected(140, pod(8), WideName("only"));
  // pod(7) keeps its route through zor(2), so the result holds just pod(8), which nothing else
  // reaches.
  std::vector<CipEntry> gone = db.detachRemoteCipsOfZor(zor(1));
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].uid, pod(8));
  EXPECT_EQ(db.getRemoteCipsOfZor(zor(2)).size(), 1u);
  // The switch's last link takes its remaining routes along; names stay.
  EXPECT_TRUE(db.removePort(140));
  EXPECT_EQ(db.getRemoteCipsOfZor(zor(1)).size(), 0u);
  // A remote pod can thus be known with a path count of 0; isRemoteCip alone does not prove a
  // route.
  EXPECT_TRUE(db.isRemoteCip(pod(8)));
  EXPECT_EQ(db.getPathCount(pod(8), 0), 0);
}

TEST_F(DynamicDBTest, SwitchPortListsPutPortsInUseFirst) {
  ASSERT_TRUE(db.addConnectedZor(140, 1, zor(1)));
  ASSERT_TRUE(db.addConnectedZor(2, 2, zor(1)));
  ASSERT_TRUE(db.addConnectedZor(141, 1, zor(2)));
  ASSERT_TRUE(db.addConnectedZor(142, 2, zor(2)));
  // One user on 141 moves it ahead of 140 in the lists below; the idle ports follow in ascending
  // order.
  db.setLinkCount(141, 1);
  EXPECT_EQ(db.getZorPorts(), (std::vector<int>{141, 140}));
  // Only the first link of each switch is looked at.
  EXPECT_EQ(db.getZorKivSidePorts(), (std::vector<int>{}));
  EXPECT_EQ(db.getZorCipSidePorts(), (std::vector<int>{141, 140}));
  // Second links count here, which adds 142. Port 2, the second link of zor(1), is on the other
  // side and stays out.
  EXPECT_EQ(db.getAllZorCipSidePorts(), (std::vector<int>{141, 140, 142}));
  EXPECT_EQ(db.getZorLinkCount(zor(2)), 2);
}

// Port 130 drops out for its placeholder name and 131 for an application version of 0. The remote
// pod(9) is kept although no system information was set for it.
TEST_F(DynamicDBTest, KnownCipsLeaveOutUnnamedAndFirmwareless) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  ASSERT_TRUE(db.addConnectedCip(130, 1, pod(2)));
  ASSERT_TRUE(db.addConnectedCip(131, 1, pod(3)));
  db.setDeviceNameByPort(129, WideName("good"));
  db.setSystemInformation(129, sysInfo(0x01000000));
  db.setDeviceNameByPort(130, WideName("Unnamed Device"));
  db.setSystemInformation(130, sysInfo(0x01000000));
  db.setDeviceNameByPort(131, WideName("nofw"));
  db.setSystemInformation(131, sysInfo(0));
  ASSERT_TRUE(db.addConnectedZor(140, 1, zor(1)));
  db.remoteCipConnected(140, pod(9), WideName("remote"));

  std::vector<CipEntry> known = db.getAllKnownCips();
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(known[0].uid, pod(9));
  EXPECT_EQ(known[1].uid, pod(1));

  std::vector<WideName> names;
  std::vector<Uid> uids;
  // The two vectors run in parallel, so index 1 is pod(9) in both. The order is the reverse of
  // getAllKnownCips.
  db.getServerList(names, uids);
  EXPECT_EQ(uids, (std::vector<Uid>{pod(1), pod(9)}));
  EXPECT_EQ(names[1], WideName("remote"));
}

TEST_F(DynamicDBTest, StationsUsingLinksFollowTheServerPort) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  // The arguments are the station, its own port and the server port. The server port needs a link;
  // the station itself need not be connected, and is not in this test.
  EXPECT_FALSE(db.addKivUsingLink(station(1), 1, 130));  // no link there
  EXPECT_TRUE(db.addKivUsingLink(station(1), 1, 129));
  EXPECT_TRUE(db.addKivUsingLink(station(2), 1, 129));
  EXPECT_TRUE(db.isKivUsingLink(station(1), 129));
  EXPECT_EQ(db.getKivUsingLinkPort(129), station(1));
  EXPECT_EQ(db.getKivsUsingPort(1).size(), 2u);
  EXPECT_EQ(db.removeAllKivsUsingLink(1), 2);
  EXPECT_TRUE(db.addKivUsingLink(station(1), 1, 129));
  EXPECT_TRUE(db.removePort(129));  // takes its stations along
  EXPECT_FALSE(db.removeKivUsingLink(station(1)));
}

TEST_F(DynamicDBTest, UsersLoggedInByPort) {
  db.addUserLoggedIn(3, WideName("ann"));
  db.addUserLoggedIn(1, WideName("ann"));
  db.addUserLoggedIn(2, WideName("bob"));
  EXPECT_EQ(db.getPortsOfUser(WideName("ann")), (std::vector<int>{1, 3}));
  EXPECT_TRUE(db.removeUserLoggedIn(3));
  EXPECT_FALSE(db.removeUserLoggedIn(3));
  // Names differing only in a character's high byte are different users.
  WideName wide("ann");
  // The low byte of 0x0161 is 0x61, the letter a, so a comparison that dropped the high byte would
  // take this name for "ann".
  wide.at(0) = 0x0161;
  EXPECT_TRUE(db.getPortsOfUser(wide).empty());
}

TEST_F(DynamicDBTest, RevisionsAndCapabilities) {
  ASSERT_TRUE(db.addConnectedCip(129, 1, pod(1)));
  db.setSystemInformation(129, sysInfo(0x03010000, 4, 2));
  // Selector 1 yields the application version; 2 and 3 yield revisions that are both 1 in this
  // block list, and 4 yields 0.
  EXPECT_EQ(db.getDeviceRevision(129, 1), 0x03010000u);
  EXPECT_EQ(db.getDeviceRevision(129, 2), 1u);
  EXPECT_EQ(db.getDeviceRevision(129, 3), 1u);
  EXPECT_EQ(db.getDeviceRevision(129, 4), 0u);
  EXPECT_TRUE(db.isMdmCip(129));
  EXPECT_EQ(db.getCapabilitiesByUid(pod(1)), 4u);
  auto copy = db.getSystemInformation(129);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->applicationVersion(), 0x03010000u);
  EXPECT_FALSE(db.getSystemInformation(130));
}

TEST_F(DynamicDBTest, LinkListIsADeepCopyInPortOrder) {
  ASSERT_TRUE(db.addConnectedCip(130, 1, pod(1)));
  ASSERT_TRUE(db.addConnectedKiv(2, 1, station(1)));
  auto links = db.getLinkList();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0]->localPort(), 2);
  EXPECT_EQ(links[1]->localPort(), 130);
  db.removePort(130);
  EXPECT_EQ(links[1]->device()->uid(), pod(1));  // the copy outlives the original
}

TEST_F(DynamicDBTest, ConcurrentWritersAndReaders) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 300; ++i) {
        // Each writer has sixteen ports to itself, from 129..144 for t = 0 to 177..192 for t = 3,
        // while the eight pods and sixteen switch keys are shared. Threads collide on devices and
        // switch entries but not on ports.
        int port = 129 + (t * 16) + (i % 16);
        db.addConnectedCip(port, 1, pod(static_cast<uint8_t>(i % 8)));
        db.incrementLinkCount(port);
        db.addSwitch(1 + (i % 16), port);
        db.removeSwitch(1 + (i % 16));
        db.removePort(port);
      }
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, &stop] {
      for (int i = 0; i < 100000 && !stop.load(); ++i) {
        db.getPortByUid(pod(static_cast<uint8_t>(i % 8)));
        db.getLinkList();
        db.getAllKnownCips();
      }
    });
  }
  // The writers sit at indices 0 to 3 and are joined before stop is raised, so that the readers
  // keep running against them.
  for (int t = 0; t < 4; ++t) threads[t].join();
  stop = true;
  for (size_t t = 4; t < threads.size(); ++t) threads[t].join();
  for (int port = 129; port <= 192; ++port) EXPECT_FALSE(db.isPortConnected(port));
}
