// cluster_replication_bench [USERS]
// Time from the management simulator's NewUser on the master until both
// minors list the user, end to end: three real matrixapp units in network
// namespaces of their own on one bridge, commissioned with one cluster list
// (the cluster test's fixture). The master answers the management, hands
// the user to its peers for the minors, each delivers it over TCP and the
// minor stores it; the time ends when GET USER LIST on both minors shows
// it (asked in turn as fast as they answer). Prints the median and the
// slowest over USERS (default 100). Unit time runs at a tenth, which only
// shortens time-outs; nothing on this path waits for unit time. Skips with
// a message where namespaces cannot be made. Figures are printed, never
// checked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/matrixapp/ClusterFixture.h"

namespace cluster_replication_bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace e2e::cluster;

constexpr int kDefaultUsers = 100;
constexpr int kReplicatedMs = 15000;

// Microseconds from the NewUser until both minors list the user; -1 when
// the master refused it or a minor never showed it.
long replicateOne(e2e::cluster::Cluster& cluster, const std::string& name) {
  const auto start = Clock::now();
  const std::pair<int, int> created =
      cluster.master().result(newUserPacket(cluster.master().uid(), name, "pw"));
  if (created != std::pair<int, int>(e2e::database::kUserCreated, 1)) return -1;
  bool seen[2] = {false, false};
  const bool both = e2e::MatrixAppProcess::waitFor(
      [&] {
        for (size_t n = 1; n <= 2; ++n)
          seen[n - 1] = seen[n - 1] || cluster.unit(n).listsUser(name);
        return seen[0] && seen[1];
      },
      kReplicatedMs);
  if (!both) return -1;
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

int run(int users) {
  const std::string why = Cluster::unavailable();
  if (!why.empty()) {
    std::printf("cluster_replication_bench skipped: %s\n", why.c_str());
    return 0;
  }
  Cluster cluster;
  const std::string failed = cluster.bringUp();
  if (!failed.empty() || !cluster.commission()) {
    std::fprintf(stderr, "cluster_replication_bench: the cluster did not come up: %s\n",
                 failed.c_str());
    return 1;
  }
  std::vector<long> times;
  for (int i = 0; i < users; ++i) {
    const long micros = replicateOne(cluster, "user" + std::to_string(i));
    if (micros < 0) {
      std::fprintf(stderr, "cluster_replication_bench: user %d was not replicated\n", i);
      return 1;
    }
    times.push_back(micros);
  }
  std::sort(times.begin(), times.end());
  std::printf(
      "NewUser on the master until both minors list it, %d users: median %.2f ms, "
      "slowest %.2f ms\n",
      users, static_cast<double>(times[times.size() / 2]) / 1000.0,
      static_cast<double>(times.back()) / 1000.0);
  return 0;
}

}  // namespace
}  // namespace cluster_replication_bench

int main(int argc, char** argv) {
  const int users =
      argc > 1 ? std::max(1, std::atoi(argv[1])) : cluster_replication_bench::kDefaultUsers;
  return cluster_replication_bench::run(users);
}
