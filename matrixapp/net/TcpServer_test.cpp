#include "matrixapp/net/TcpServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/net/UdpServer.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"
#include "platform/TestUnit.h"

namespace {

const uint32_t kLoopbackIp = htonl(INADDR_LOOPBACK);

// The source Uid of a received packet: where a reply is addressed.
Uid sourceUid(const QueuedMessage& m) {
  return Uid(m.bytes.get()[12], m.bytes.get()[13], m.bytes.get()[14], m.bytes.get()[15],
             m.bytes.get()[16], m.bytes.get()[17], 0x70, m.bytes.get()[19]);
}

class TcpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    ASSERT_NE(server.startDaemon(), pthread_t{});
  }

  std::unique_ptr<TcpClientSocket> connectClient() {
    auto client = std::make_unique<TcpClientSocket>();
    EXPECT_TRUE(client->connect(kLoopbackIp, server.port()));
    return client;
  }

  static void sendAll(TcpClientSocket& client, const std::vector<uint8_t>& bytes, size_t from,
                      size_t count) {
    ASSERT_EQ(client.send(bytes.data() + from, count), static_cast<int>(count));
  }

  // Reads exactly `count` bytes, waiting at most 5 s.
  static std::vector<uint8_t> readReply(TcpClientSocket& client, size_t count) {
    std::vector<uint8_t> got;
    uint8_t buffer[4096];
    while (got.size() < count) {
      bool timedOut = false;
      client.setTimeout(5000);
      int n = client.receive(buffer, sizeof buffer, timedOut);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }

  ControllerQueue queue{768};
  TcpServer server{queue, 0};
};

TEST_F(TcpServerTest, LongPacketInTwoSendsIsQueuedOnceAndAnsweredOnItsConnection) {
  auto client = connectClient();
  auto packet = longPacket(600);
  sendAll(*client, packet, 0, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sendAll(*client, packet, 200, 400);
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->port, 121);
  ASSERT_EQ(m->size, 600);
  EXPECT_EQ(takeMessage(queue, 100), nullptr);

  const int number = TcpServer::connectionNumber(sourceUid(*m));
  EXPECT_GT(number, 0);
  uint32_t peer = 0;
  EXPECT_TRUE(server.getRemoteAddress(sourceUid(*m), peer));
  EXPECT_EQ(peer, kLoopbackIp);

  auto reply = shortPacket(21, 0x61);
  EXPECT_EQ(server.transmitBytes(reply.data(), reply.size(), sourceUid(*m)), 21);
  EXPECT_EQ(readReply(*client, 21), reply);
}

TEST_F(TcpServerTest, ReplyForAClosedConnectionIsRefused) {
  auto client = connectClient();
  auto packet = shortPacket(21);
  sendAll(*client, packet, 0, packet.size());
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  client.reset();
  for (int i = 0; i < 500 && server.connectionCount() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server.connectionCount(), 0u);

  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  int result = server.transmitBytes(packet.data(), packet.size(), sourceUid(*m));
  std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("TcpServer::transmitBytes - Unknown destination UID"), std::string::npos);
}

// A connection that ends half-way through a long packet leaves nothing
// behind for a later connection that is given the same number.
TEST_F(TcpServerTest, NewConnectionStartsCleanAfterAPeerLeftMidPacket) {
  auto first = connectClient();
  auto packet = longPacket(600);
  sendAll(*first, packet, 0, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  first.reset();
  for (int i = 0; i < 500 && server.connectionCount() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto second = connectClient();
  auto fresh = shortPacket(21);
  sendAll(*second, fresh, 0, fresh.size());
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 21);
}

// Served with poll(): descriptors above the 1024 a select() set holds work.
TEST_F(TcpServerTest, TwoHundredConnectionsAtOnceAreServed) {
  constexpr int kClients = 200;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t wanted = 1100 + 3 * kClients;
  if (limit.rlim_cur < wanted && limit.rlim_max >= wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  std::vector<int> filler;
  const bool highDescriptors = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
  for (int fd = ::dup(0); highDescriptors && fd >= 0 && fd < 1024; fd = ::dup(0))
    filler.push_back(fd);

  // Connected a few at a time: a burst beyond the listen backlog of 5
  // would only wait for the peers' SYN retries.
  std::vector<std::unique_ptr<TcpClientSocket>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(connectClient());
    for (int wait = 0; wait < 500 && server.connectionCount() + 4 < clients.size(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto packet = shortPacket(21);
  for (auto& client : clients) sendAll(*client, packet, 0, packet.size());

  std::set<int> numbers;
  for (int i = 0; i < kClients; ++i) {
    auto m = takeMessage(queue);
    ASSERT_TRUE(m) << "after " << i;
    numbers.insert(TcpServer::connectionNumber(sourceUid(*m)));
    auto reply = shortPacket(21, static_cast<uint8_t>(i));
    EXPECT_EQ(server.transmitBytes(reply.data(), reply.size(), sourceUid(*m)), 21);
  }
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kClients));
  if (highDescriptors) {
    EXPECT_GT(*numbers.rbegin(), 1024);
  }
  for (auto& client : clients) EXPECT_EQ(readReply(*client, 21).size(), 21u);
  for (int fd : filler) ::close(fd);
}

// A peer that stops reading holds a sender up only for the send limit; its
// stream, cut mid-packet, is shut down, and other peers are served.
TEST_F(TcpServerTest, PeerThatStopsReadingCannotBlockOtherSenders) {
  auto stalled = connectClient();
  auto healthy = connectClient();
  auto packet = shortPacket(21);
  sendAll(*stalled, packet, 0, packet.size());
  auto fromStalled = takeMessage(queue);
  sendAll(*healthy, packet, 0, packet.size());
  auto fromHealthy = takeMessage(queue);
  ASSERT_TRUE(fromStalled && fromHealthy);

  std::vector<uint8_t> big(256 * 1024, 0x5A);
  int sent = static_cast<int>(big.size());
  for (int i = 0; i < 400 && sent == static_cast<int>(big.size()); ++i)
    sent = server.transmitBytes(big.data(), big.size(), sourceUid(*fromStalled));
  EXPECT_LT(sent, static_cast<int>(big.size()));

  auto reply = shortPacket(21, 0x61);
  EXPECT_EQ(server.transmitBytes(reply.data(), reply.size(), sourceUid(*fromHealthy)), 21);
  EXPECT_EQ(readReply(*healthy, 21), reply);
}

TEST_F(TcpServerTest, RestartedThreadServesTheOpenConnections) {
  auto client = connectClient();
  server.killDaemon();
  ASSERT_NE(server.startDaemon(), pthread_t{});
  auto packet = shortPacket(21);
  sendAll(*client, packet, 0, packet.size());
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 21);
}

}  // namespace

namespace {

TEST(TcpServerPortTaken, ServerThatCannotListenIdlesInsteadOfRetryingAccept) {
  ControllerQueue queue{8};
  TcpServer first(queue, 0);
  ASSERT_TRUE(first.isListening());
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  {
    TcpServer second(queue, first.port());
    ASSERT_FALSE(second.isListening());
    ASSERT_NE(second.startDaemon(), pthread_t{});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_EQ(out.find("accept()"), std::string::npos) << out.substr(0, 400);
}

// The unit's own fixed ports, shared with every other test that uses them.
TEST(UnitPorts, ServersListenOnTheFixedPortsByDefault) {
  platform::TestUnit unit;
  ControllerQueue queue{8};
  TcpServer tcp(queue);
  UdpServer udp(queue);
  EXPECT_TRUE(tcp.isListening());
  EXPECT_EQ(tcp.port(), 9734);
  EXPECT_EQ(udp.port(), 9737);
}

}  // namespace
