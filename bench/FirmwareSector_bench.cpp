// A pod firmware transfer over the simulated link, sector by sector as the
// switch sends it: each 128-byte sector goes out as an application packet
// and the pod's request for the next comes back at the following poll.
// The reference, measured in the same run, is the raw link round trip of a
// frame of the sector message's size (write, the peer reads it and answers
// one of the same size). Printed per round: wall and process CPU time per
// sector, per raw round trip, and their ratio.
// A plain program: run it by hand, several times on a loaded machine.
#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/RawLinkRoundTrip.h"
#include "platform/TestUnit.h"
#include "sim/PodLinkMaster.h"
#include "sim/SimPodLoader.h"

namespace {

using bench::Cost;
using sim::Bytes;

constexpr int kPodPort = 130;  // /dev/dlin1
constexpr int kRounds = 5;
constexpr int kSectors = 400;      // per round
constexpr int kRoundTrips = 2000;  // per round
constexpr size_t kSectorMessageSize = 139;
constexpr uint8_t kInitScp = 17;
constexpr uint8_t kDownloadScp = 18;

Bytes upgradeFirmware(const Bytes& podUid) {
  const Bytes unitUid = {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x42, 0x20, 0x10};
  return sim::joined({{0x60, 0x60, 0x12, 0x45}, podUid, unitUid, {0x12}});
}
Bytes init() { return {0x70, 0x70, 0x06, 0x06, 0x01, 0x00, 0x00, 0x01, kInitScp}; }
// Sector n: 128 bytes counting up from n (a few of them escaped on the link).
Bytes sector(uint16_t n) {
  Bytes data(128);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(n + i);
  return sim::joined(
      {{0x70, 0x70, 0x88, 0x06, 0x01, 0x00, 0x00, 0x83, kDownloadScp, uint8_t(n >> 8), uint8_t(n)},
       data});
}

// Upgrade command, then waits (bounded) until the pod is back in its loader.
bool enterLoader(sim::PodLinkMaster& link, sim::SimPodLoader& pod) {
  (void)link.exchange(upgradeFirmware(pod.uid()), 1);
  for (int waits = 0; waits < 500 && !pod.inLoader(); ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the re-plug
  return pod.inLoader();
}

// One image of kSectors sectors; nothing when a request did not come.
std::optional<Cost> sectors(sim::PodLinkMaster& link) {
  if (!link.exchange(init(), 3)) {
    std::fprintf(stderr, "the init was not answered\n");
    return std::nullopt;
  }
  bool answered = true;
  int resends = 0;
  const Cost cost = bench::measure(kSectors, [&] {
    for (int n = 0; n < kSectors && answered; ++n) {
      answered = false;
      // A lost exchange is sent again, as the switch does.
      for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        if (attempt > 0) ++resends;
        answered = link.exchange(sector(n), 3).has_value();
      }
    }
  });
  if (!answered) {
    std::fprintf(stderr, "no request after a sector\n");
    return std::nullopt;
  }
  if (resends > 0) std::fprintf(stderr, "%d sectors sent again\n", resends);
  return cost;
}

}  // namespace

int main() {
  platform::TestUnit unit({{"server_ports", "16"}, {"time_scale", "1"}});
  unit.env().startLinks();
  platform::LinkPeer raw = unit.plug("/dev/dlin0");
  sim::SimPodLoader pod(unit.folder(), kPodPort);
  if (!pod.plugIn()) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  pod.start();
  sim::PodLinkMaster link(kPodPort);
  if (!enterLoader(link, pod)) {
    std::fprintf(stderr, "the pod did not enter its loader\n");
    return 1;
  }
  std::printf("%-6s %14s %14s %14s %14s %10s %10s\n", "round", "sector_wall_us", "sector_cpu_us",
              "raw_rt_wall_us", "raw_rt_cpu_us", "wall_ratio", "cpu_ratio");
  for (int round = 0; round < kRounds; ++round) {
    const Cost reference =
        bench::rawLinkRoundTrip("/dev/dlin0", raw, kSectorMessageSize, kRoundTrips);
    const std::optional<Cost> sector = sectors(link);
    if (!sector) {
      std::fprintf(stderr, "a sector request did not come\n");
      return 1;
    }
    std::printf("%-6d %14.1f %14.1f %14.1f %14.1f %10.1f %10.1f\n", round, sector->wallUs,
                sector->cpuUs, reference.wallUs, reference.cpuUs, sector->wallUs / reference.wallUs,
                sector->cpuUs / reference.cpuUs);
  }
  pod.stop();
  return 0;
}
