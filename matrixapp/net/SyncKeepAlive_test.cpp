// The management keep-alive against a stand-in management software on
// loopback: the response timer, pings answered and missed, echoes cut or
// joined by the stream, a refused connection, a stop, and a second start
// that replaces the first run without waiting for it.
#include "matrixapp/net/SyncKeepAlive.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/testing/ManualClock.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/WaitUntil.h"
#include "platform/TestUnit.h"

namespace sync_keep_alive_test {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;  // 127.0.0.1

// A listening socket on an ephemeral loopback port, given in `port`.
int listenOnLoopback(int backlog, uint16_t& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(listener, backlog), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

using Echo = std::vector<uint8_t>;
// Writes the answer to ping number `ping` (from 1) on `connection`.
using Answer = std::function<void(int connection, int ping, const Echo& echo)>;

void sendAll(int connection, const uint8_t* bytes, size_t count) {
  ::send(connection, bytes, count, MSG_NOSIGNAL);
}

void wholeEcho(int connection, int, const Echo& echo) {
  sendAll(connection, echo.data(), echo.size());
}

// Listens on an ephemeral loopback port, takes one connection at a time
// and answers each 4-byte ping with a DeviceEcho while `echo` is set,
// written as `answer` cuts it. Notes when each ping came in unit time.
class ManagementStandIn {
 public:
  explicit ManagementStandIn(Answer answer = wholeEcho) : answer_(std::move(answer)) {
    listener_ = listenOnLoopback(2, port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ManagementStandIn() {
    done_ = true;
    thread_.join();
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  int pings() const { return pings_; }
  int connections() const { return connections_; }
  bool peerClosed() const { return peerClosed_; }
  // The shortest time between two pings in a row, in unit time; a ping
  // whose answer was taken is followed by the next only after the interval.
  uint64_t shortestPingGapMs() const {
    std::lock_guard<std::mutex> hold(timesLock_);
    uint64_t shortest = UINT64_MAX;
    for (size_t i = 1; i < pingTimesMs_.size(); ++i)
      shortest = std::min(shortest, pingTimesMs_[i] - pingTimesMs_[i - 1]);
    return shortest;
  }

  std::atomic<bool> echo{true};
  std::atomic<uint8_t> echoFlag{1};

 private:
  void serve() {
    int connection = -1;
    while (!done_) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {connection, POLLIN, 0}};
      if (::poll(fds, connection < 0 ? 1 : 2, 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        if (connection >= 0) ::close(connection);
        connection = ::accept(listener_, nullptr, nullptr);
        ++connections_;
        peerClosed_ = false;
        continue;
      }
      uint8_t ping[256];
      const ssize_t got = ::recv(connection, ping, sizeof ping, 0);
      if (got <= 0) {
        ::close(connection);
        connection = -1;
        peerClosed_ = true;
        continue;
      }
      notePings(static_cast<int>(got / 4));
      if (!echo) continue;
      Echo answer(20, 0);
      answer[0] = answer[1] = 0x70;
      answer[2] = 17;
      answer[3] = 0x71;
      answer[12] = echoFlag;
      answer_(connection, pings_, answer);
    }
    if (connection >= 0) ::close(connection);
  }

  void notePings(int count) {
    const uint64_t now = UnitClock::platform().nowMs();
    std::lock_guard<std::mutex> hold(timesLock_);
    for (int i = 0; i < count; ++i) pingTimesMs_.push_back(now);
    pings_ += count;
  }

  const Answer answer_;
  int listener_ = -1;
  uint16_t port_ = 0;
  mutable std::mutex timesLock_;
  std::vector<uint64_t> pingTimesMs_;  // guarded by timesLock_
  std::atomic<bool> done_{false};
  std::atomic<int> pings_{0};
  std::atomic<int> connections_{0};
  std::atomic<bool> peerClosed_{false};
  std::thread thread_;
};

// A loopback listener whose accept queue the test fills at once: a
// connect to it stays pending (its SYNs are dropped) until its limit.
class StalledListener {
 public:
  StalledListener() {
    listener_ = listenOnLoopback(0, port_);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    address.sin_port = htons(port_);
    filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
    filled_ = ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~StalledListener() {
    ::close(filler_);
    ::close(listener_);
  }

  uint16_t port() const { return port_; }
  bool filled() const { return filled_; }
  // Connects to it still pending (SYN_SENT in /proc/net/tcp).
  int pendingConnects() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    int pending = 0;
    char remote[32];
    std::snprintf(remote, sizeof remote, "0100007F:%04X", port_);
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, rem, state;
      fields >> slot >> local >> rem >> state;
      if (rem == remote && state == "02") ++pending;
    }
    return pending;
  }

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
  bool filled_ = false;
};

class SyncKeepAliveRun : public ::testing::Test {
 protected:
  SyncKeepAliveRun() { db_.setCommissioning(true); }

  // 5 s of unit time are 250 ms here.
  platform::TestUnit unit_{{"time_scale", "0.05"}};
  DynamicDB db_{16, 16};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  SyncKeepAlive keepAlive_;
};

TEST(SyncKeepAliveTimer, TheTimeOutFollowsTheSmoothedResponseTimeWithinItsBounds) {
  struct Case {
    std::vector<uint32_t> samples;
    uint32_t smoothed;
    uint32_t timeout;
  };
  const Case cases[] = {
      {{100}, 100, 3000},
      {{2000}, 2000, 3000},
      {{2000, 4500}, 2500, 3250},
      {{9000, 9000, 9000, 9000}, 9000, 10000},
  };
  for (const Case& c : cases) {
    SyncKeepAlive::ResponseTimer timer;
    for (uint32_t sample : c.samples) timer.adapt(sample);
    EXPECT_EQ(timer.smoothedMs, c.smoothed) << c.samples.size() << " samples";
    EXPECT_EQ(timer.timeoutMs, c.timeout) << c.samples.size() << " samples";
  }
}

TEST_F(SyncKeepAliveRun, AnAnsweringPeerKeepsTheCommissioningUntilStopped) {
  ManagementStandIn management;
  ASSERT_TRUE(keepAlive_.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil([&] { return management.pings() >= 3; }, 10000));
  EXPECT_TRUE(keepAlive_.isRunning());
  EXPECT_TRUE(db_.isCommissioning());
  EXPECT_EQ(keepAlive_.timer().timeoutMs, 3000u) << "quick answers, the lower bound";

  keepAlive_.stop();
  EXPECT_TRUE(waitUntil([&] { return !keepAlive_.isRunning(); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return management.peerClosed(); }, 5000));
  EXPECT_TRUE(db_.isCommissioning()) << "a stop leaves the flag to EXIT COMMISION";
}

TEST_F(SyncKeepAliveRun, ThreeUnansweredPingsInARowEndTheCommissioning) {
  ManagementStandIn management;
  ASSERT_TRUE(keepAlive_.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil([&] { return management.pings() >= 1; }, 10000));
  management.echo = false;
  const int answered = management.pings();
  ASSERT_TRUE(waitUntil([&] { return !keepAlive_.isRunning(); }, 20000));
  EXPECT_FALSE(db_.isCommissioning());
  EXPECT_LE(management.pings() - answered, 4) << "three pings after the last answer";
  EXPECT_GE(keepAlive_.timer().timeoutMs, 3000u);
}

TEST_F(SyncKeepAliveRun, AnEchoWithoutItsFlagIsAMiss) {
  ManagementStandIn management;
  management.echoFlag = 0;
  ASSERT_TRUE(keepAlive_.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil([&] { return !keepAlive_.isRunning(); }, 20000));
  EXPECT_FALSE(db_.isCommissioning());
  EXPECT_EQ(management.pings(), 3);
}

// An echo written in pieces, with a pause between them long enough for the
// keep-alive to read each piece on its own.
struct EchoCut {
  const char* name;
  std::vector<size_t> pieces;  // sizes; the last piece takes the rest
};

void PrintTo(const EchoCut& cut, std::ostream* out) { *out << cut.name; }

class SyncKeepAliveCutEcho : public ::testing::TestWithParam<EchoCut> {
 protected:
  SyncKeepAliveCutEcho() { db_.setCommissioning(true); }

  // A ping every 0.5 s, answers awaited at least 0.3 s.
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  DynamicDB db_{16, 16};
  ScopedInstall<DynamicDB> installedDb_{&db_};
  SyncKeepAlive keepAlive_;
};

TEST_P(SyncKeepAliveCutEcho, AnEchoInPiecesIsOneAnswer) {
  const std::vector<size_t> pieces = GetParam().pieces;
  ManagementStandIn management([&pieces](int connection, int, const Echo& echo) {
    size_t sent = 0;
    for (size_t piece : pieces) {
      const size_t size = std::min(piece, echo.size() - sent);
      sendAll(connection, echo.data() + sent, size);
      sent += size;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    sendAll(connection, echo.data() + sent, echo.size() - sent);
  });
  ASSERT_TRUE(keepAlive_.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil([&] { return management.pings() >= 5 || !keepAlive_.isRunning(); }, 20000));
  EXPECT_TRUE(keepAlive_.isRunning());
  EXPECT_TRUE(db_.isCommissioning());
  // The stand-in notes a ping when its thread takes it, which on a loaded
  // machine can be late by a good part of the interval: a ping sent again at
  // once still shows as a gap far below half of it.
  EXPECT_GE(management.shortestPingGapMs(), SyncKeepAlive::kPingIntervalMs / 2)
      << "every ping answered, none sent again at once";
}

INSTANTIATE_TEST_SUITE_P(Cuts, SyncKeepAliveCutEcho,
                         ::testing::Values(EchoCut{"InsideTheHeader", {2}},
                                           EchoCut{"BeforeTheFlag", {7}},
                                           EchoCut{"OneByteAtATime", std::vector<size_t>(19, 1)}),
                         [](const ::testing::TestParamInfo<EchoCut>& info) {
                           return info.param.name;
                         });

TEST_F(SyncKeepAliveRun, TwoEchoesInOneReadAreTwoAnswers) {
  ManagementStandIn management([](int connection, int ping, const Echo& echo) {
    if (ping != 1) return;
    Echo two = echo;
    two.insert(two.end(), echo.begin(), echo.end());
    sendAll(connection, two.data(), two.size());
  });
  ASSERT_TRUE(keepAlive_.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil([&] { return !keepAlive_.isRunning(); }, 20000));
  EXPECT_FALSE(db_.isCommissioning());
  EXPECT_EQ(management.pings(), 5) << "two pings answered, then three missed";
}

TEST_F(SyncKeepAliveRun, AnUnreachablePeerEndsTheRunAfterThreeConnectsAndTheirBackOff) {
  uint16_t closedPort = 0;
  {
    ManagementStandIn gone;
    closedPort = gone.port();
  }
  const uint64_t started = unit_.env().nowMs();
  ASSERT_TRUE(keepAlive_.start(kLoopback, closedPort));
  ASSERT_TRUE(waitUntil([&] { return !keepAlive_.isRunning(); }, 20000));
  const uint64_t ended = unit_.env().nowMs();
  EXPECT_GE(ended - started, 14000u)
      << "backed off 1 + 4 + 9 s, from " << started << " to " << ended;
  EXPECT_FALSE(db_.isCommissioning());
}

TEST_F(SyncKeepAliveRun, ASecondStartEndsTheFirstRunAndWatchesTheNewPeer) {
  ManagementStandIn first;
  ManagementStandIn second;
  ASSERT_TRUE(keepAlive_.start(kLoopback, first.port()));
  ASSERT_TRUE(waitUntil([&] { return first.pings() >= 1; }, 10000));
  ASSERT_TRUE(keepAlive_.start(kLoopback, second.port()));
  EXPECT_TRUE(waitUntil([&] { return first.peerClosed(); }, 5000));
  ASSERT_TRUE(waitUntil([&] { return second.pings() >= 2; }, 10000));
  const int firstPings = first.pings();
  EXPECT_TRUE(waitUntil([&] { return second.pings() >= 4; }, 10000));
  EXPECT_EQ(first.pings(), firstPings) << "one keep-alive, towards the newest peer";
  EXPECT_EQ(first.connections(), 1);
  EXPECT_TRUE(db_.isCommissioning());
}

TEST_F(SyncKeepAliveRun, TheFirstAnswerWaitOfARunIsThreeSeconds) {
  ManualClock clock;
  ManagementStandIn management;
  management.echo = false;
  SyncKeepAlive keepAlive(clock);
  ASSERT_TRUE(keepAlive.start(kLoopback, management.port()));
  ASSERT_TRUE(waitUntil(
      [&] {
        clock.advance(50);
        return management.pings() >= 1;
      },
      10000));
  ASSERT_TRUE(waitUntil(
      [&] {
        clock.advance(10);
        return management.pings() >= 2;
      },
      10000));
  // The second ping follows the first unanswered wait, the timer's one sample.
  const uint32_t waited = keepAlive.timer().smoothedMs;
  EXPECT_GE(waited, SyncKeepAlive::kFirstAnswerWaitMs);
  EXPECT_LT(waited, SyncKeepAlive::ResponseTimer::kMaxTimeoutMs);
}

// Its own unit: a connect's limit of 10 s is 2 s here, time enough to see
// the first run still connecting after the second start returned.
TEST(SyncKeepAliveStart, ASecondStartNeverWaitsForTheRunBeforeIt) {
  platform::TestUnit unit({{"time_scale", "0.2"}});
  DynamicDB db(16, 16);
  ScopedInstall<DynamicDB> installedDb(&db);
  db.setCommissioning(true);
  StalledListener stalled;
  ASSERT_TRUE(stalled.filled());
  ManagementStandIn second;
  SyncKeepAlive keepAlive;

  ASSERT_TRUE(keepAlive.start(kLoopback, stalled.port()));
  ASSERT_TRUE(waitUntil([&] { return stalled.pendingConnects() == 1; }));
  ASSERT_TRUE(keepAlive.start(kLoopback, second.port()));
  EXPECT_EQ(keepAlive.runsEnding(), 1u) << "the first run is still in its connect";
  EXPECT_TRUE(keepAlive.isRunning());
  ASSERT_TRUE(waitUntil([&] { return second.pings() >= 1; }, 10000));
  EXPECT_TRUE(waitUntil([&] { return keepAlive.runsEnding() == 0; }, 10000))
      << "the first run ends by itself";
  EXPECT_TRUE(keepAlive.isRunning());
  EXPECT_TRUE(db.isCommissioning());
}

}  // namespace
}  // namespace sync_keep_alive_test
