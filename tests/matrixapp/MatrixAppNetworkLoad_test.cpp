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

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/SimUserStation.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {
namespace network_load_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kUnitTcpPort = 9734;
constexpr rlim_t kDescriptorLimit = 200;  // the unit itself needs about 90
constexpr int kFloodConnections = 2 * static_cast<int>(kDescriptorLimit);
constexpr auto kFloodWindow = std::chrono::seconds(2);
constexpr long kLogGrowthBound = 300 * 1024;

// Connections to the unit's TCP port, held until destroyed. Each is given a
// moment to be taken into the listener's queue, as a burst of them would
// mostly wait for the retries of their dropped handshakes.
class TcpFlood {
 public:
  static constexpr int kHandshakeWaitMs = 5;

  explicit TcpFlood(int count) {
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(kUnitTcpPort);
    unit.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      ::connect(fd, reinterpret_cast<const sockaddr*>(&unit), sizeof unit);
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
  MatrixAppProcess app({{"tcp_max_connections", "32"}});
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

}  // namespace
}  // namespace network_load_test
}  // namespace e2e
