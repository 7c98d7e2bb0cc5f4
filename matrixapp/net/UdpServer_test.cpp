/*
 * Runs a real server on loopback, sends it datagrams from simulated peer addresses and checks
 * which of them reach the queue. The configuration id in the EEPROM ties both directions together:
 * incoming datagrams must carry it in their tag, and outgoing broadcasts are given it. The fixture
 * stores the id before starting the daemon, and tests then take messages from the queue in arrival
 * order. The broadcast test works the other way round, with plain listening sockets in place of
 * the server.
 */
#include "matrixapp/net/UdpServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "matrixapp/db/ConfigIdFilter.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/net/UdpClient.h"
#include "matrixapp/net/UdpClientSocket.h"
#include "matrixapp/net/UdpServerSocket.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"

namespace {

// Bytes 3 to 5 equal the configuration id that SetUp stores; a test that changes the id must
// change these bytes to match.
const std::vector<uint8_t> kTag = {0x01, 0x00, 0x00, 0x0A, 0x1B, 0x2C, 0xAA, 0xA0};

// inet_pton already yields network byte order, so the result goes into sin_addr without htonl.
uint32_t addressOf(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

std::vector<uint8_t> tagged(const std::vector<uint8_t>& tag, const std::vector<uint8_t>& packet) {
  std::vector<uint8_t> d = tag;
  d.insert(d.end(), packet.begin(), packet.end());
  return d;
}

// ASSERT_TRUE needs a function returning void, and a failure leaves only this helper; the calling
// test runs on, marked as failed.
void setConfigId(uint8_t c1, uint8_t c2, uint8_t c3) {
  const uint8_t id[3] = {c1, c2, c3};
  ASSERT_TRUE(EepromHandler::instance().writeBytes(EepromHandler::CONFIG_ID,
                                                   EepromHandler::kConfigIdSize, id));
}

// Receives one datagram within 5 s; empty when none came.
std::vector<uint8_t> receiveDatagram(UdpServerSocket& socket) {
  pollfd p{socket.fd(), POLLIN, 0};
  // The wait is bounded, so a lost datagram shows up as a failed comparison instead of a hung
  // test.
  if (::poll(&p, 1, 5000) != 1) return {};
  std::vector<uint8_t> buffer(65535);
  std::string sender;
  uint16_t port = 0;
  int n = socket.receive(buffer.data(), buffer.size(), sender, port);
  // A failed receive (-1) and an empty datagram both end up as an empty vector.
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

class UdpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setConfigId(0x0A, 0x1B, 0x2C);
    ASSERT_NE(server.startDaemon(), pthread_t{});
  }

  // Sends from a simulated peer address to the server.
  void sendFrom(const char* peer, const std::vector<uint8_t>& datagram) {
    UdpServerSocket socket;
    // Binding to a loopback address makes it the sender address the server sees; port 0 lets the
    // system pick a free one.
    ASSERT_TRUE(socket.setLocalPort(peer, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.port());
    to.sin_addr.s_addr = addressOf("127.0.0.1");
    ASSERT_EQ(::sendto(socket.fd(), datagram.data(), datagram.size(), 0,
                       reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }

  // Members are built in this order and destroyed in reverse, so the queue exists before the
  // server that is given it and outlives it.
  platform::TestUnit unit{{"eth0_addr", "127.0.0.9"}};
  InstalledObject<EepromHandler> eeprom;  // holds the configuration tag
  InstalledObject<ConfigIdFilter> configIds;
  ControllerQueue queue{768};
  UdpServer server{queue, 0};
};

TEST_F(UdpServerTest, TaggedPacketOfThisClusterIsQueuedWithoutItsTag) {
  auto packet = shortPacket(21);
  auto datagram = tagged(kTag, packet);
  // 8 tag bytes and 21 packet bytes.
  ASSERT_EQ(datagram.size(), 29u);
  sendFrom("127.0.0.2", datagram);
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->port, 120);
  EXPECT_EQ(bytesOf(*m), packet);

  sendFrom("127.0.0.2", kTag);  // the tag alone: an empty message
  m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 0);
  EXPECT_EQ(m->bytes, nullptr);
}

TEST_F(UdpServerTest, ForeignOwnAndShortDatagramsAreDropped) {
  struct Case {
    const char* name;
    const char* sender;
    std::vector<uint8_t> datagram;
  };
  auto packet = shortPacket(21);
  // Flips the lowest bit of one tag byte, for example 0x2C to 0x2D at index 5, leaving the other
  // seven correct.
  auto otherByte = [&](size_t index) {
    auto tag = kTag;
    tag[index] ^= 0x01;
    return tagged(tag, packet);
  };
  const Case cases[] = {
      {"other cluster (c3)", "127.0.0.2", otherByte(5)},
      {"tag byte 0", "127.0.0.2", otherByte(0)},
      {"tag byte 7", "127.0.0.2", otherByte(7)},
      {"from 127.0.0.1", "127.0.0.1", tagged(kTag, packet)},
      {"from the unit's own address", "127.0.0.9", tagged(kTag, packet)},
      {"shorter than the tag", "127.0.0.2", {0x01, 0x00, 0x00, 0x0A, 0x1B}},
  };
  for (const Case& c : cases) {
    sendFrom(c.sender, c.datagram);
    // The marker is valid and 30 bytes long. If the datagram before it had been queued,
    // takeMessage would return that one first and the size would differ, so no timeout is needed
    // to prove a drop.
    sendFrom("127.0.0.3", tagged(kTag, shortPacket(30)));  // a marker behind it
    auto m = takeMessage(queue);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->size, 30) << c.name;
  }
}

TEST_F(UdpServerTest, NewConfigurationIdAppliesToTheNextDatagram) {
  setConfigId(0x0A, 0x1B, 0x2D);
  // This still carries the old id and has 21 bytes; the one with the new id has 22, so the size of
  // the first queued message tells which was accepted.
  sendFrom("127.0.0.2", tagged(kTag, shortPacket(21)));
  auto newTag = kTag;
  newTag[5] = 0x2D;
  sendFrom("127.0.0.2", tagged(newTag, shortPacket(22)));
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 22);
}

TEST_F(UdpServerTest, BroadcastsGoToTheBroadcastAddressOfEth0) {
  UdpServerSocket listener(0);  // any address: hears 127.255.255.255
  uint16_t port = 0;
  ASSERT_EQ(listener.getLocalPort(port), 0);
  auto packet = shortPacket(21);

  // The transmit router's form: tag added by the caller, n + 8 bytes sent.
  UdpClientSocket client(port);
  std::vector<uint8_t> datagram(29);
  uint16_t count = 21;
  // The count is updated by the call: 21 goes in and 29, with the 8 tag bytes, is what broadcast
  // then sends.
  ASSERT_TRUE(ConfigIdFilter::instance().addConfigId(count, packet.data(), datagram.data()));
  EXPECT_EQ(client.broadcast(datagram.data(), count), 29);
  EXPECT_EQ(receiveDatagram(listener), tagged(kTag, packet));

  // Here the untagged packet is passed in and the tag is added on the way out, so the listener
  // must see the same 29 bytes.
  UdpClient selfContained(port);
  EXPECT_TRUE(selfContained.transmitBytes(packet.data(), 21));
  EXPECT_EQ(receiveDatagram(listener), tagged(kTag, packet));

  // The broadcast address is read afresh for every datagram.
  UdpServerSocket onlyThree;
  ASSERT_TRUE(onlyThree.setLocalPort("127.0.0.3", 0));
  ASSERT_EQ(onlyThree.getLocalPort(port), 0);
  platform::InterfaceInfo eth0;
  ASSERT_TRUE(platform::env().getInterface("eth0", eth0));
  eth0.broadcast = 0x7F000003;
  ASSERT_TRUE(platform::env().setInterface("eth0", eth0, platform::kSetBroadcast));
  UdpClientSocket toThree(port);
  EXPECT_EQ(toThree.broadcast(packet.data(), 21), 21);
  // UdpClientSocket sends the bytes as given, so no tag is expected here.
  EXPECT_EQ(receiveDatagram(onlyThree), packet);
}

}  // namespace
