#include "matrixapp/net/TcpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/net/TcpClientSocket.h"
#include "matrixapp/net/UdpServer.h"
#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"
#include "matrixapp/testing/WaitUntil.h"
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
  // Room for the 200 connections below, all from one address.
  TcpServer server{queue, 0, TcpServer::Limits{256, 256, TcpServer::kDefaultIdleCloseMs}};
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

// Each write goes out as a segment of its own (no Nagle delay), so the
// server's reads see the cuts the writes make.
void sendWithoutDelay(TcpClientSocket& client) {
  const int on = 1;
  ::setsockopt(client.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Cuts through the real server: every packet is queued once, whole, in
// order, with the connection's number; garbage closes the connection; a
// peer that leaves mid-packet leaves nothing queued.
TEST_F(TcpServerTest, StreamCutAnywhereGivesEachPacketOnce) {
  const Bytes garbage = {0x60, 0x60, 0x00, 0x45, 0x01, 0x02};
  struct Case {
    const char* name;
    std::vector<Bytes> writes;
    std::vector<Bytes> queued;
    bool closedByServer;
  };
  const Bytes a = shortPacket(21), b = shortPacket(30, 0x46), c = shortPacket(4, 0x08);
  const Bytes big = longPacket(600);
  std::vector<Bytes> bytewise;
  for (uint8_t byte : concat({a, b})) bytewise.push_back({byte});
  const Case cases[] = {
      {"one byte at a time", bytewise, {a, b}, false},
      {"two short packets in one write", {concat({a, b})}, {a, b}, false},
      {"three short packets in one write", {concat({a, b, c})}, {a, b, c}, false},
      {"a short packet split inside its header",
       {Bytes(a.begin(), a.begin() + 2), Bytes(a.begin() + 2, a.end())},
       {a},
       false},
      {"long then short in one write", {concat({big, a})}, {big, a}, false},
      {"a packet then garbage", {concat({a, garbage})}, {a}, true},
      {"a partial packet then the peer closing", {Bytes(b.begin(), b.begin() + 10)}, {}, false},
  };
  for (const Case& k : cases) {
    auto client = connectClient();
    sendWithoutDelay(*client);
    for (const Bytes& w : k.writes) sendAll(*client, w, 0, w.size());
    int number = -1;
    Uid replyTo;
    for (const Bytes& sent : k.queued) {
      auto m = takeMessage(queue);
      ASSERT_TRUE(m) << k.name;
      EXPECT_EQ(m->port, 121) << k.name;
      Bytes got = bytesOf(*m);
      ASSERT_EQ(got.size(), sent.size()) << k.name;
      if (got.size() >= 18) {
        const int stamped = TcpServer::connectionNumber(sourceUid(*m));
        EXPECT_TRUE(number < 0 || number == stamped) << k.name;
        number = stamped;
        replyTo = sourceUid(*m);
        std::copy(sent.begin() + 14, sent.begin() + 18, got.begin() + 14);
      }
      EXPECT_EQ(got, sent) << k.name;
    }
    if (number >= 0 && !k.closedByServer) {
      auto reply = shortPacket(21, 0x61);
      EXPECT_EQ(server.transmitBytes(reply.data(), reply.size(), replyTo), 21) << k.name;
      EXPECT_EQ(readReply(*client, 21), reply) << k.name;
    }
    if (k.closedByServer) {
      uint8_t byte = 0;
      bool timedOut = false;
      client->setTimeout(5000);
      EXPECT_EQ(client->receive(&byte, 1, timedOut), 0) << k.name;
      EXPECT_FALSE(timedOut) << k.name;
    }
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 0; })) << k.name;
    EXPECT_EQ(takeMessage(queue, 100), nullptr) << k.name;
  }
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

  std::vector<uint8_t> big(size_t{256} * 1024, 0x5A);
  int sent = static_cast<int>(big.size());
  for (int i = 0; i < 400 && sent == static_cast<int>(big.size()); ++i)
    sent = server.transmitBytes(big.data(), big.size(), sourceUid(*fromStalled));
  EXPECT_LT(sent, static_cast<int>(big.size()));

  auto reply = shortPacket(21, 0x61);
  EXPECT_EQ(server.transmitBytes(reply.data(), reply.size(), sourceUid(*fromHealthy)), 21);
  EXPECT_EQ(readReply(*healthy, 21), reply);
}

// Sockets of the server's port whose peer has closed but which the server
// has not closed yet (CLOSE-WAIT, state 08 of /proc/net/tcp); -1 when the
// table cannot be read.
int closeWaitSockets(uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  if (!table) return -1;
  std::string line;
  std::getline(table, line);  // heading
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = local.find(':');
    if (colon != std::string::npos && std::stoul(local.substr(colon + 1), nullptr, 16) == port &&
        state == "08")
      ++count;
  }
  return count;
}

TEST_F(TcpServerTest, ConnectionClosedByItsPeerReleasesItsDescriptorAtOnce) {
  std::vector<std::unique_ptr<TcpClientSocket>> clients;
  for (int i = 0; i < 5; ++i) clients.push_back(connectClient());
  ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == clients.size(); }));
  clients.clear();
  ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));
  if (closeWaitSockets(server.port()) < 0) GTEST_SKIP() << "no /proc/net/tcp";
  // Nothing else happens on the server: its descriptors must go without it.
  EXPECT_TRUE(waitUntil([&] { return closeWaitSockets(server.port()) == 0; }, 2000))
      << closeWaitSockets(server.port()) << " sockets wait to be closed";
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

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Connects a client whose first read then shows whether the server kept
// the connection (time-out) or closed it at once (0).
bool closedByServer(TcpClientSocket& client) {
  uint8_t byte = 0;
  bool timedOut = false;
  client.setTimeout(5000);
  return client.receive(&byte, 1, timedOut) == 0 && !timedOut;
}

TEST(TcpServerLoad, ConnectionsBeyondTheLimitAreClosedAtOnceWithOneLinePerInterval) {
  ControllerQueue queue{64};
  // No share per address below the total, and none idle long enough.
  TcpServer server(queue, 0, TcpServer::Limits{2, 8, TcpServer::kDefaultIdleCloseMs});
  ASSERT_EQ(server.maxConnections(), 2u);
  ASSERT_NE(server.startDaemon(), pthread_t{});
  auto connect = [&] {
    auto client = std::make_unique<TcpClientSocket>();
    EXPECT_TRUE(client->connect(kLoopbackIp, server.port()));
    return client;
  };
  auto first = connect();
  auto second = connect();
  ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));

  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) {
    auto extra = connect();
    EXPECT_TRUE(closedByServer(*extra)) << "extra connection " << i;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_EQ(countOf(out, "TcpServer::handleClientConnection - Limit of 2 connections reached"), 1u)
      << out;

  // The kept connections are served; a place that frees up is taken again.
  auto packet = shortPacket(21);
  ASSERT_EQ(second->send(packet.data(), packet.size()), 21);
  auto m = takeMessage(queue);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->size, 21);
  first.reset();
  ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
  auto third = connect();
  EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));
}

// A blocking connection to the server from loopback address `source` (in
// host byte order, e.g. 127.0.0.2); -1 when it cannot be made.
int connectFrom(uint32_t source, uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(source);
  const sockaddr_in server = ipv4Destination(kLoopbackIp, port);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closed `fd` within 5 s (its peer reads the end).
bool endedByServer(int fd) {
  pollfd readable{fd, POLLIN, 0};
  uint8_t byte = 0;
  return ::poll(&readable, 1, 5000) == 1 && ::recv(fd, &byte, 1, 0) <= 0;
}

// A packet sent on `fd` arrives on the queue.
bool served(int fd, ControllerQueue& queue) {
  const Bytes packet = shortPacket(21);
  if (::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL) != 21) return false;
  auto m = takeMessage(queue);
  return m && m->size == 21;
}

constexpr uint32_t kFirstAddress = 0x7F000001;  // 127.0.0.1
constexpr uint32_t kOtherAddress = 0x7F000002;  // 127.0.0.2

TEST(TcpServerLoad, OneAddressHoldsNoMoreThanItsShare) {
  ControllerQueue queue{64};
  TcpServer server(queue, 0, TcpServer::Limits{8, 2, TcpServer::kDefaultIdleCloseMs});
  ASSERT_NE(server.startDaemon(), pthread_t{});
  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  std::vector<int> flood;
  for (int i = 0; i < 6; ++i) flood.push_back(connectFrom(kOtherAddress, server.port()));
  int ended = 0;
  for (size_t i = 2; i < flood.size(); ++i) ended += endedByServer(flood[i]) ? 1 : 0;
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  EXPECT_EQ(ended, 4);
  EXPECT_EQ(countOf(out, "Limit of 2 connections from 127.0.0.2 reached, closed a new one"), 1u)
      << out;

  const int first = connectFrom(kFirstAddress, server.port());
  const int second = connectFrom(kFirstAddress, server.port());
  EXPECT_TRUE(served(first, queue));
  EXPECT_TRUE(served(second, queue));
  EXPECT_TRUE(served(flood[0], queue));
  EXPECT_EQ(server.connectionCount(), 4u);
  for (int fd : flood) ::close(fd);
  ::close(first);
  ::close(second);
  EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == 0; }));
}

// With every place taken, a newcomer takes the place of the connection that
// has received nothing for longest (here any idle time is enough).
TEST(TcpServerLoad, NewcomerTakesThePlaceOfTheConnectionIdleLongest) {
  ControllerQueue queue{64};
  TcpServer server(queue, 0, TcpServer::Limits{3, 3, 0});
  ASSERT_NE(server.startDaemon(), pthread_t{});
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) held.push_back(connectFrom(kOtherAddress, server.port()));
  ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 3; }));
  // The unit clock moves on, so the one heard from is heard later than
  // the others were accepted.
  const uint64_t accepted = platform::env().nowMs();
  ASSERT_TRUE(waitUntil([&] { return platform::env().nowMs() > accepted + 1; }));
  ASSERT_TRUE(served(held[0], queue));

  Debug::instance().addSwitch(CRITICAL_ERRORS);
  testing::internal::CaptureStdout();
  const int newcomer = connectFrom(kFirstAddress, server.port());
  pollfd idle[2] = {{held[1], POLLIN, 0}, {held[2], POLLIN, 0}};
  const bool oneEnded = ::poll(idle, 2, 5000) >= 1;
  const std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().removeSwitch(CRITICAL_ERRORS);
  ASSERT_TRUE(oneEnded);
  const int evicted = idle[0].revents ? held[1] : held[2];
  const int kept = idle[0].revents ? held[2] : held[1];
  EXPECT_TRUE(endedByServer(evicted));
  EXPECT_TRUE(served(newcomer, queue));
  EXPECT_TRUE(served(held[0], queue));
  EXPECT_TRUE(served(kept, queue));
  EXPECT_EQ(server.connectionCount(), 3u);
  EXPECT_EQ(countOf(out,
                    "Limit of 3 connections reached, closed the one idle longest, from "
                    "127.0.0.2, for a new one from 127.0.0.1"),
            1u)
      << out;
  for (int fd : held) ::close(fd);
  ::close(newcomer);
}

TEST(TcpServerLimits, ComeFromTheUnitsSettingsWithAShareOfTheTotalPerAddress) {
  struct Case {
    std::initializer_list<platform::TestUnit::Setting> settings;
    size_t total, perAddress;
    uint64_t idleMs;
  };
  const Case cases[] = {
      {{}, 128, 32, 60000},
      {{{TcpServer::kMaxConnectionsSetting, "40"}}, 40, 10, 60000},
      {{{TcpServer::kMaxConnectionsSetting, "40"},
        {TcpServer::kMaxPerAddressSetting, "3"},
        {TcpServer::kIdleCloseSetting, "500"}},
       40,
       3,
       500},
      {{{TcpServer::kMaxConnectionsSetting, "2"}, {TcpServer::kIdleCloseSetting, "0"}},
       2,
       1,
       60000},
  };
  for (const Case& c : cases) {
    platform::TestUnit unit(c.settings);
    const TcpServer::Limits limits = TcpServer::Limits::configured();
    EXPECT_EQ(limits.total, c.total);
    EXPECT_EQ(limits.perAddress, c.perAddress);
    EXPECT_EQ(limits.idleMs, c.idleMs);
  }
}

// Lowers the process's descriptor limit so that no new descriptor can be
// opened, for the object's lifetime.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(probe);  // the lowest free number
    ::close(probe);
    lowered_ = probe >= 0 && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoDescriptorsLeft() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool lowered() const { return lowered_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peers wait in the backlog while accepting fails for want of descriptors:
// the server rests between attempts instead of spinning on the listener and
// takes them in once descriptors are free again. (Diagnostics stay off: the
// sanitizers' checks need descriptors of their own.)
TEST(TcpServerLoad, FailingAcceptRestsAndRecoversWhenDescriptorsAreFree) {
  ControllerQueue queue{64};
  TcpServer server(queue, 0, 100);
  ASSERT_NE(server.startDaemon(), pthread_t{});
  std::vector<int> peers;
  for (int i = 0; i < 4; ++i) peers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
  const sockaddr_in address = ipv4Destination(kLoopbackIp, server.port());

  constexpr double kWindowSeconds = 1.0;
  double cpuSeconds = 0;
  size_t acceptedMeanwhile = 0;
  {
    NoDescriptorsLeft exhausted;
    ASSERT_TRUE(exhausted.lowered());
    // Non-blocking: each connect is under way, its result comes later.
    for (int fd : peers)
      static_cast<void>(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    const double before = processCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(kWindowSeconds));
    cpuSeconds = processCpuSeconds() - before;
    acceptedMeanwhile = server.connectionCount();
  }
  EXPECT_TRUE(waitUntil([&] { return server.connectionCount() == peers.size(); }))
      << server.connectionCount() << " of " << peers.size();
  for (int fd : peers) ::close(fd);
  EXPECT_EQ(acceptedMeanwhile, 0u);
  EXPECT_LT(cpuSeconds, kWindowSeconds / 2);
}

// The unit's own fixed ports, shared with every other test that uses them.
TEST(UnitPorts, ServersListenOnTheFixedPortsByDefault) {
  platform::TestUnit unit({{TcpServer::kMaxConnectionsSetting, "7"}});
  ControllerQueue queue{8};
  TcpServer tcp(queue);
  UdpServer udp(queue);
  EXPECT_TRUE(tcp.isListening());
  EXPECT_EQ(tcp.port(), 9734);
  EXPECT_EQ(tcp.maxConnections(), 7u);
  EXPECT_EQ(udp.port(), 9737);
}

}  // namespace
