// matrixapp under load on its network side, as a process with a lowered
// open-file limit: a peer that floods TCP 9734 with connections past that
// limit must not take the links down, spin the program or flood its log,
// and connections their peers close must give their descriptors back.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim/SimPackets.h"
#include "sim/SimUserStation.h"
#include "tests/matrixapp/ClusterNodeBytes.h"
#include "tests/matrixapp/ManagementClient.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace network_load_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kUnitTcpPort = 9734;
constexpr rlim_t kDescriptorLimit = 200;  // the unit itself needs about 90
constexpr int kFloodConnections = 2 * static_cast<int>(kDescriptorLimit);
constexpr auto kFloodWindow = std::chrono::seconds(2);
constexpr long kLogGrowthBound = 300L * 1024;

// Connections to the unit's TCP port, held until destroyed. Each is given a
// moment to be taken into the listener's queue, as a burst of them would
// mostly wait for the retries of their dropped handshakes.
class TcpFlood {
 public:
  static constexpr int kHandshakeWaitMs = 5;

  // From `source` (host byte order; 127.0.0.1 by default).
  explicit TcpFlood(int count, uint32_t source = INADDR_LOOPBACK) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(kUnitTcpPort);
    unit.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      // A connection not even started is missing from size().
      if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
          (::connect(fd, reinterpret_cast<const sockaddr*>(&unit), sizeof unit) != 0 &&
           errno != EINPROGRESS)) {
        ::close(fd);
        break;
      }
      pollfd handshake{fd, POLLOUT, 0};
      ::poll(&handshake, 1, kHandshakeWaitMs);
      fds_.push_back(fd);
    }
  }
  ~TcpFlood() {
    for (int fd : fds_) ::close(fd);
  }
  TcpFlood(const TcpFlood&) = delete;
  TcpFlood& operator=(const TcpFlood&) = delete;
  size_t size() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
};

// User plus system CPU time the process has used.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // from the state field on
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Open socket descriptors of the process.
int socketCount(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    char target[64] = {};
    const std::string link = folder + "/" + entry->d_name;
    if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).rfind("socket:", 0) == 0)
      ++count;
  }
  ::closedir(dir);
  return count;
}

long sizeOf(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A unit with the lowered limit and switch 1 (critical errors) on, so that
// refused and failed accepts are reported.
void prepare(MatrixAppProcess& app) {
  Bytes debugBlock(eeprom::kDebugBlockSize, 0x00);
  debugBlock[0] = eeprom::kDebugMarker;
  debugBlock[1] = 1;
  ASSERT_TRUE(app.writeEeprom(eeprom::kDebugBlock, debugBlock));
  app.limitDescriptors(kDescriptorLimit);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
}

// A station plugged into port 1 polls with sequence 7 and gets the
// switch's idle answer.
void expectStationAnswered(MatrixAppProcess& app) {
  sim::SimUserStation station(app.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  std::optional<sim::LinkFrame> answer = station.poll(7);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->wire, (Bytes{0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}));
}

// What the program used and wrote while a flood was held for kFloodWindow.
struct FloodCost {
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long outputBytes = 0;
  long deviceLogBytes = 0;
};

template <class During>
FloodCost holdFlood(MatrixAppProcess& app, During during) {
  const long outputBefore = static_cast<long>(app.output().size());
  const long deviceLogBefore = sizeOf(app.file("var/log/devices.log"));
  const double cpuBefore = cpuSeconds(app.pid());
  const Clock::time_point start = Clock::now();
  FloodCost cost;
  {
    TcpFlood flood(kFloodConnections);
    EXPECT_EQ(flood.size(), static_cast<size_t>(kFloodConnections));
    std::this_thread::sleep_for(kFloodWindow);
    during();
    cost.cpuSeconds = cpuSeconds(app.pid()) - cpuBefore;
    cost.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  cost.outputBytes = static_cast<long>(app.output().size()) - outputBefore;
  cost.deviceLogBytes = sizeOf(app.file("var/log/devices.log")) - deviceLogBefore;
  return cost;
}

void expectCheap(const FloodCost& cost) {
  EXPECT_LT(cost.cpuSeconds, cost.wallSeconds / 2) << "over " << cost.wallSeconds << " s";
  EXPECT_LT(cost.outputBytes, kLogGrowthBound);
  EXPECT_LT(cost.deviceLogBytes, kLogGrowthBound);
}

TEST(MatrixAppNetworkLoad, TcpFloodPastTheDescriptorLimitLeavesTheLinksWorking) {
  // The flood comes from one address: no share below the total here.
  MatrixAppProcess app({{"tcp_max_connections", "32"}, {"tcp_max_connections_per_address", "64"}});
  prepare(app);
  const FloodCost cost = holdFlood(app, [&] { expectStationAnswered(app); });
  expectCheap(cost);
  const std::string out = app.output();
  const size_t refusals = countOf(out, "Limit of 32 connections reached");
  EXPECT_GE(refusals, 1u) << out.substr(0, 2000);
  EXPECT_LE(refusals, 3u);  // one line per 10 s, with a count
  EXPECT_EQ(out.find("Too many open files"), std::string::npos);
}

// A limit set above what the descriptors allow: accepting fails, rests and
// recovers once the flood is gone.
TEST(MatrixAppNetworkLoad, AcceptWithoutDescriptorsLeftRestsAndRecovers) {
  MatrixAppProcess app({{"tcp_max_connections", "1000"}});
  prepare(app);
  const int socketsBefore = socketCount(app.pid());
  const FloodCost cost = holdFlood(app, [] {});
  expectCheap(cost);
  const size_t failures = countOf(app.output(), "accept():Too many open files");
  EXPECT_GE(failures, 1u) << app.output().substr(0, 2000);
  EXPECT_LE(failures, 3u);

  EXPECT_TRUE(
      MatrixAppProcess::waitFor([&] { return socketCount(app.pid()) <= socketsBefore; }, 10000))
      << socketCount(app.pid()) << " sockets open, " << socketsBefore << " before";
  expectStationAnswered(app);
}

TEST(MatrixAppNetworkLoad, ConnectionsClosedByTheirPeersReleaseTheirDescriptors) {
  MatrixAppProcess app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  const int socketsBefore = socketCount(app.pid());
  ASSERT_GT(socketsBefore, 0);
  {
    TcpFlood peers(10);
    ASSERT_TRUE(MatrixAppProcess::waitFor(
        [&] { return socketCount(app.pid()) == socketsBefore + 10; }, 5000))
        << socketCount(app.pid());
  }
  // Nothing else happens on the network: the closes alone must free them.
  EXPECT_TRUE(
      MatrixAppProcess::waitFor([&] { return socketCount(app.pid()) == socketsBefore; }, 5000))
      << socketCount(app.pid()) << " sockets open, " << socketsBefore << " before";
}

// One host holds 400 idle connections: it gets its share of the places
// (a quarter of 128 by default) and another host's requests are answered
// meanwhile; the descriptors come back when the host lets go.
TEST(MatrixAppNetworkLoad, OneHostHoldingIdleConnectionsLocksNobodyOut) {
  constexpr int kHeld = 400;
  constexpr int kShare = 32;
  constexpr int kRequests = 10;
  constexpr uint32_t kFloodHost = 0x7F000002;  // 127.0.0.2
  const Bytes unitUid = {0x01, 0x1A, 0x0E, 0x00, 0x12, 0x34, 0x20, 0x10};
  const Bytes management = {0, 0, 0, 0, 0, 0, 0x70, 0};
  MatrixAppProcess app;
  ASSERT_TRUE(app.writeEeprom(eeprom::kUid, unitUid));
  Bytes debugBlock(eeprom::kDebugBlockSize, 0x00);
  debugBlock[0] = eeprom::kDebugMarker;
  debugBlock[1] = 1;
  ASSERT_TRUE(app.writeEeprom(eeprom::kDebugBlock, debugBlock));
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitUntilUp()) << app.output();
  const int socketsBefore = socketCount(app.pid());
  ASSERT_GT(socketsBefore, 0);

  int socketsHeld = -1;
  int answered = 0;
  {
    TcpFlood flood(kHeld, kFloodHost);
    ASSERT_EQ(flood.size(), static_cast<size_t>(kHeld));
    EXPECT_TRUE(MatrixAppProcess::waitFor(
        [&] { return socketCount(app.pid()) == socketsBefore + kShare; }, 10000))
        << socketCount(app.pid()) << " sockets open, " << socketsBefore << " before";
    socketsHeld = socketCount(app.pid());
    ManagementClient client;
    ASSERT_TRUE(client.connected());
    const Bytes request =
        sim::addressedPacket(database::kRequest, unitUid, management, {database::kGetSyncStatus});
    for (int i = 0; i < kRequests; ++i) {
      ASSERT_TRUE(client.send(request));
      const Bytes answer = client.receive();
      if (answer.size() == 22 && sim::commandOf(answer) == database::kResult &&
          answer[20] == database::kGetSyncStatus)
        ++answered;
    }
  }
  EXPECT_EQ(answered, kRequests);
  EXPECT_TRUE(
      MatrixAppProcess::waitFor([&] { return socketCount(app.pid()) == socketsBefore; }, 10000))
      << socketCount(app.pid()) << " sockets open, " << socketsBefore << " before";
  const int socketsAfter = socketCount(app.pid());
  const size_t refusals =
      countOf(app.output(), "Limit of 32 connections from 127.0.0.2 reached, closed a new one");
  EXPECT_GE(refusals, 1u) << app.output().substr(0, 2000);
  EXPECT_LE(refusals, 3u);  // one line per 10 s, with a count
  std::cout << "lockout: " << kHeld << " connections from 127.0.0.2, unit sockets before "
            << socketsBefore << ", while held " << socketsHeld << ", after " << socketsAfter << "; "
            << answered << " of " << kRequests << " requests from 127.0.0.1 answered\n";
}

}  // namespace
}  // namespace network_load_test
}  // namespace e2e
