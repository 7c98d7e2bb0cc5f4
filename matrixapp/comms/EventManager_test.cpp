/*
 * Checks the queue limits, the change from broadcast to TCP, and the moment the node list is first
 * read. Two tests never start the event thread, so they see only the queue or the mode. The other
 * runs the thread against real sockets on ports 9737 and 9734, with waits of at most five seconds
 * for data to arrive.
 */
#include "matrixapp/comms/EventManager.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/NodeInfo.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/testing/InstalledTables.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace {

// 21 bytes: the third holds 0x12 = 18, the size less 3, and the fourth is the command byte, 0x91.
const std::vector<uint8_t> kEvent = {0x60, 0x60, 0x12, 0x91, 1, 2, 3, 4,    5, 6, 0x70,
                                     8,    1,    2,    3,    4, 5, 6, 0x20, 8, 21};

// A socket bound to the unit's UDP or TCP port on loopback.
int boundSocket(int type, uint16_t port) {
  int fd = ::socket(AF_INET, type, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(type == SOCK_DGRAM ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::vector<uint8_t> receiveWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  // A timeout gives an empty vector, so a missing packet fails the caller's check instead of
  // hanging the test.
  if (::poll(&p, 1, ms) != 1) return {};
  std::vector<uint8_t> bytes(2048);
  ssize_t n = ::recv(fd, bytes.data(), bytes.size(), 0);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

TEST(EventManager, RefusesEmptyEventsAndAFullQueue) {
  platform::TestUnit unit;
  InstalledTables tables;
  PersistDB::instance().init();
  EventManager events;  // thread not started: events stay queued
  EXPECT_FALSE(events.process(nullptr, 5));
  EXPECT_FALSE(events.process(kEvent.data(), 0));
  EXPECT_FALSE(events.process(kEvent.data(), -3));
  // These 500 events take every place, so the next one is refused.
  for (int i = 0; i < EventManager::kQueueSize; ++i)
    ASSERT_TRUE(events.process(kEvent.data(), static_cast<int16_t>(kEvent.size()))) << i;
  EXPECT_FALSE(events.process(kEvent.data(), static_cast<int16_t>(kEvent.size())));
}

TEST(EventManagerUnitPorts, BroadcastsWithoutANodeListAndUsesTcpWithOne) {
  // The event thread is stopped by cancellation at the end.
  if (!platform::TestUnit::threadCancellationWorks()) GTEST_SKIP() << "no thread cancellation here";
  platform::TestUnit unit;
  InstalledTables tables;
  PersistDB::instance().init();
  int udp = boundSocket(SOCK_DGRAM, 9737);
  ASSERT_GE(udp, 0);
  InstalledObject<EepromHandler> eeprom;  // the configuration tag's
  EventManager events;
  events.open();
  ASSERT_TRUE(events.isBroadcastMode());
  ASSERT_NE(events.start(), pthread_t{});
  ASSERT_TRUE(events.process(kEvent.data(), static_cast<int16_t>(kEvent.size())));
  std::vector<uint8_t> datagram = receiveWithin(udp, 5000);
  // 21 event bytes behind an 8-byte tag make 29.
  ASSERT_EQ(datagram.size(), kEvent.size() + 8);
  EXPECT_EQ(datagram[0], 0x01);
  EXPECT_EQ(datagram[6], 0xAA);
  EXPECT_EQ(datagram[7], 0xA0);
  EXPECT_TRUE(std::equal(kEvent.begin(), kEvent.end(), datagram.begin() + 8));

  // A node list makes node 1 (the management application) the destination.
  int listener = boundSocket(SOCK_STREAM, 9734);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::listen(listener, 5), 0);
  ASSERT_TRUE(PersistDB::instance().setNodes(
      {NodeInfo(Uid(0, 0, 0, 0, 0, 1, 0x70, 0), 0x7F000001, 9734, 0x01000000)}));
  // The list is stored and the listener ready before this signal, which is queued ahead of the
  // event, so that event is the first to use TCP.
  events.reset();
  ASSERT_TRUE(events.process(kEvent.data(), static_cast<int16_t>(kEvent.size())));
  pollfd p{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  int peer = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  std::vector<uint8_t> received = receiveWithin(peer, 5000);
  // Over TCP the event arrives without the tag.
  EXPECT_EQ(received, kEvent);
  EXPECT_FALSE(events.isBroadcastMode());
  // Joins the thread before the sockets close; the destructor then finds nothing running.
  events.killDaemon(true);
  ::close(peer);
  ::close(listener);
  ::close(udp);
}

TEST(EventManager, ReadsTheNodeListWhenOpenedNotWhenBuilt) {
  platform::TestUnit unit;
  InstalledTables tables;
  PersistDB& db = tables.persist();
  db.init();
  EventManager events;
  // Stored after construction, so only open() can change the mode; with no event queued, no
  // connection is tried.
  ASSERT_TRUE(db.setNodes({NodeInfo(Uid(0, 0, 0, 0, 0, 1, 0x70, 0), 0x7F000001, 9734, 0)}));
  EXPECT_TRUE(events.isBroadcastMode());
  events.open();
  EXPECT_FALSE(events.isBroadcastMode());
}
