// The server-side polling threads of a 64-port unit against 64 simulated
// pods on a simulated unit:
//   BM_IdlePods      clock 100 times faster, so a unit minute takes 0.6 s:
//                    polls per unit second and the masters' CPU time per
//                    unit minute (the polling policy, not the clock, sets
//                    the poll count, so this is the CPU a real minute costs)
//   BM_SendingPods   every pod always has a packet for the switch: packets
//                    per second through the masters to the receive queue;
//                    at time scale 1 (the policy's rate: a poll every
//                    100 ms while a pod has data) and at 0.01 (the masters'
//                    capacity, when the policy is no limit)
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/DiInterface.h"
#include "matrixapp/link/LumoOutportTxRx.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "platform/TestUnit.h"
#include "sim/SimServerPod.h"

namespace {

constexpr int kPods = 64;

double threadCpuSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A 64-port unit with a pod on every server port and both polling threads.
class PodFarm {
 public:
  explicit PodFarm(double timeScale)
      : unit_({{"server_ports", "64"}, {"time_scale", std::to_string(timeScale)}}),
        timeScale_(timeScale) {
    unit_.env().startLinks();
    for (int i = 0; i < kPods; ++i) {
      pods_.push_back(std::make_unique<sim::SimServerPod>(unit_.folder(), 129 + i));
      pods_.back()->plugIn();
      pods_.back()->start();
    }
    for (int board = 0; board < 2; ++board) {
      masters_.push_back(std::make_unique<LumoOutportTxRx>(32, queue_, eeprom_));
      masters_.back()->reset(board);
      threads_.push_back(masters_.back()->start());
    }
    consumer_ = std::thread([this] {
      while (queue_.get()) ++received_;
    });
    for (int i = 0; i < kPods; ++i) {
      masters_[i / 32]->setPortConnectedStatus(129 + i, LumoOutportTxRx::kFamilyServerPod);
    }
  }
  ~PodFarm() {
    masters_.clear();
    queue_.shutdown();
    consumer_.join();
    for (auto& pod : pods_) pod->stop();
  }

  double mastersCpuSeconds() const {
    double total = 0;
    for (pthread_t t : threads_) total += threadCpuSeconds(t);
    return total;
  }
  size_t polls() const {
    size_t total = 0;
    for (const auto& pod : pods_) total += pod->pollsReceived();
    return total;
  }
  uint64_t received() const { return received_; }
  void sleepUnitSeconds(double seconds) const {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds * timeScale_));
  }
  sim::SimServerPod& pod(int i) { return *pods_[i]; }

 private:
  platform::TestUnit unit_;
  const double timeScale_;
  EepromHandler eeprom_;
  InstalledObject<DeviceComms> boards_;
  InstalledObject<DiInterface> di_;
  InstalledObject<PortConnectivity> connectivity_;
  ControllerQueue queue_{768};
  std::vector<std::unique_ptr<sim::SimServerPod>> pods_;
  std::vector<std::unique_ptr<LumoOutportTxRx>> masters_;
  std::vector<pthread_t> threads_;
  std::thread consumer_;
  std::atomic<uint64_t> received_{0};
};

void BM_IdlePods(benchmark::State& state) {
  for (auto _ : state) {
    PodFarm farm(0.01);
    farm.sleepUnitSeconds(60);  // through the back-off to the 30 s steady state
    double cpu0 = farm.mastersCpuSeconds();
    size_t polls0 = farm.polls();
    const double unitSeconds = 120;
    farm.sleepUnitSeconds(unitSeconds);
    state.counters["polls_per_unit_s"] = static_cast<double>(farm.polls() - polls0) / unitSeconds;
    state.counters["master_cpu_ms_per_unit_min"] =
        (farm.mastersCpuSeconds() - cpu0) * 1000.0 * 60.0 / unitSeconds;
  }
}
BENCHMARK(BM_IdlePods)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendingPods(benchmark::State& state) {
  for (auto _ : state) {
    const double scale = static_cast<double>(state.range(0)) / 100.0;
    PodFarm farm(scale);
    const sim::Bytes packet = sim::shortPacket(40, 0x42);
    for (int i = 0; i < kPods; ++i) {
      for (int n = 0; n < 400; ++n) farm.pod(i).queuePacket(packet);
    }
    farm.sleepUnitSeconds(0.5);
    uint64_t received0 = farm.received();
    auto start = std::chrono::steady_clock::now();
    double cpu0 = farm.mastersCpuSeconds();
    const double unitSeconds = scale < 1 ? 20 : 3;
    farm.sleepUnitSeconds(unitSeconds);
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double packets = static_cast<double>(farm.received() - received0);
    state.counters["packets_per_unit_s"] = packets / unitSeconds;
    state.counters["packets_per_real_s"] = packets / real;
    state.counters["master_cpu_us_per_packet"] =
        packets > 0 ? (farm.mastersCpuSeconds() - cpu0) * 1e6 / packets : 0;
  }
}
BENCHMARK(BM_SendingPods)
    ->Arg(100)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
