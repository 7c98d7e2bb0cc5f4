/*
 * Exercises the client socket over real loopback connections: timed receives, connects that are
 * refused or get no answer, sends to a peer that resets or stops reading, and closing twice. Many
 * cases build a ConnectedPair, whose two ends are both driven from the test's own thread.
 * Listeners bind to port 0 and portOf reads back the number they got, so no case depends on a
 * particular port being free. Some checks measure real time and leave slack in their bounds.
 */
#include "matrixapp/net/TcpClientSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "matrixapp/net/NodeSocket.h"
#include "matrixapp/net/TcpServerSocket.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

uint16_t portOf(const Socket& socket) {
  uint16_t port = 0;
  EXPECT_EQ(socket.getLocalPort(port), 0);
  return port;
}

// A listener with one connection accepted by the test.
struct ConnectedPair {
  // The listener accepts without blocking, so a null is retried: up to 200 tries 5 ms apart, about
  // one second in all.
  ConnectedPair() : listener(0, 5) {
    EXPECT_TRUE(client.connect(kLoopback, portOf(listener)));
    for (int i = 0; i < 200 && !peer; ++i) {
      peer = listener.accept();
      if (!peer) usleep(5000);
    }
    EXPECT_TRUE(peer);
  }
  TcpServerSocket listener;
  TcpClientSocket client;
  std::unique_ptr<NodeSocket> peer;
};

long elapsedMs(std::chrono::steady_clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - since)
                               .count());
}

TEST(TcpClientSocket, TimedReceiveOnASilentPeerUsesUpItsTimeOut) {
  ConnectedPair pair;
  uint8_t buffer[16];
  bool timedOut = false;
  pair.client.setTimeout(3000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer, timedOut), 0);
  EXPECT_TRUE(timedOut);
  // 100 ms of slack below the 3000 set, so a slightly early wake-up does not fail the test.
  EXPECT_GE(elapsedMs(start), 2900);
  // No new time-out set: nothing is left to wait for.
  timedOut = false;
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer, timedOut), 0);
  EXPECT_TRUE(timedOut);
}

TEST(TcpClientSocket, TimedReceiveGetsDataAndSeesTheClose) {
  ConnectedPair pair;
  const uint8_t hello[3] = {1, 2, 3};
  ASSERT_EQ(pair.peer->send(hello, 3), 3);
  uint8_t buffer[16];
  // Starts out true, so the check below proves that receive clears it.
  bool timedOut = true;
  pair.client.setTimeout(3000);
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer, timedOut), 3);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(pair.client.isConnected());

  pair.peer.reset();
  pair.client.setTimeout(3000);
  // A close and a time-out both return 0; only timedOut tells them apart.
  EXPECT_EQ(pair.client.receive(buffer, sizeof buffer, timedOut), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_FALSE(pair.client.isConnected());
}

TEST(TcpClientSocket, ConnectToAClosedPortIsRefused) {
  uint16_t port;
  {
    // Destroyed at the end of the block, which leaves a port number that was valid a moment ago
    // and now has no listener.
    TcpServerSocket gone(0, 5);
    port = portOf(gone);
  }
  TcpClientSocket blocking;
  EXPECT_FALSE(blocking.connect(kLoopback, port));
  TcpClientSocket limited;
  EXPECT_FALSE(limited.connectNonBlocking(kLoopback, port, 2));
}

// A listener whose backlog is full drops further SYNs, so a connect there
// gets no answer and runs into its limit.
TEST(TcpClientSocket, ConnectWithoutAnswerTimesOut) {
  TcpServerSocket full(0, 0);
  const uint16_t port = portOf(full);
  std::vector<std::unique_ptr<TcpClientSocket>> fillers;
  bool blocked = false;
  for (int i = 0; i < 8 && !blocked; ++i) {
    auto client = std::make_unique<TcpClientSocket>();
    auto start = std::chrono::steady_clock::now();
    bool connected = client->connectNonBlocking(kLoopback, port, 1);
    // A refusal comes back at once, so only a failure that used up nearly the whole second counts
    // as unanswered.
    blocked = !connected && elapsedMs(start) >= 900;
    // Kept open, since a connection closed here could stop filling the backlog.
    fillers.push_back(std::move(client));
  }
  EXPECT_TRUE(blocked);
}

TEST(TcpClientSocket, ConnectWithTimeLimitSucceedsAndStaysBlocking) {
  TcpServerSocket listener(0, 5);
  TcpClientSocket client;
  ASSERT_TRUE(client.connectNonBlocking(kLoopback, portOf(listener), 0));
  EXPECT_EQ(::fcntl(client.fd(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(client.getRemoteAddressStr(), "127.0.0.1");
  uint16_t port = 0;
  EXPECT_EQ(client.getRemotePort(port), 0);
  EXPECT_EQ(port, portOf(listener));
}

TEST(TcpClientSocket, SendToAResetPeerFailsWithoutSigpipe) {
  ConnectedPair pair;
  // Lingering for zero seconds makes the close drop the connection with a reset instead of an
  // orderly end.
  linger hard{1, 0};
  ::setsockopt(pair.peer->fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  pair.peer.reset();  // sends a reset
  usleep(20000);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  int result = 0;
  // Stops at the first failure. A raised SIGPIPE would end the process before the check is
  // reached.
  for (int i = 0; i < 3 && result >= 0; ++i) result = pair.client.send(bytes, sizeof bytes);
  EXPECT_EQ(result, -1);
}

TEST(TcpClientSocket, SendToAPeerThatDoesNotReadStopsPartWayAtTheLimit) {
  ConnectedPair pair;
  int small = 4096;  // fixed buffers, so the window fills after a few KiB
  ::setsockopt(pair.client.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  ::setsockopt(pair.peer->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  pair.client.setSendLimit(50);
  // 1 MiB is far more than both small buffers hold, so the send cannot complete while the peer
  // reads nothing.
  std::vector<uint8_t> bytes(1 << 20, 0x5a);
  int sent = pair.client.send(bytes.data(), bytes.size());
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(bytes.size()));
}

TEST(TcpClientSocket, UnconnectedSocketHasNoPeerAndClosesOnce) {
  TcpClientSocket client;
  EXPECT_EQ(client.getRemoteAddressStr(), "");
  uint32_t address = 0;
  EXPECT_EQ(client.getRemoteAddressNum(address), -1);
  client.close();
  EXPECT_EQ(client.fd(), -1);
  client.close();
  EXPECT_EQ(client.fd(), -1);
}

}  // namespace
