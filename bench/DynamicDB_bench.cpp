// Lookups in the live device database with a full unit (16 stations, 64
// pods) and a growing number of pods behind other switches.
#include <benchmark/benchmark.h>

#include "matrixapp/db/DynamicDB.h"

namespace {

Uid pod(int n) { return Uid(0, 0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0x10, 0x10); }
Uid station(int n) { return Uid(0, 0, 0, 0, 0, uint8_t(n), 0x40, 0x10); }
Uid zor(int n) { return Uid(0, 0, 0, 0, 0, uint8_t(n), 0x20, 0x10); }

void fillUnit(DynamicDB& db) {
  for (int p = 1; p <= 16; ++p) db.addConnectedKiv(p, 1, station(p));
  for (int p = 129; p <= 192; ++p) db.addConnectedCip(p, 1, pod(p));
}

void BM_LookupByPort(benchmark::State& state) {
  DynamicDB db(16, 64);
  fillUnit(db);
  int port = 129;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.getDeviceUid(port));
    port = port == 192 ? 129 : port + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByPort);

void BM_LookupByUid(benchmark::State& state) {
  DynamicDB db(16, 64);
  fillUnit(db);
  int n = 129;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.isCipConnected(pod(n)));
    n = n == 192 ? 129 : n + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupByUid);

// Reachability of a remote pod as the number of remote pods grows.
void BM_RemoteCipReachable(benchmark::State& state) {
  DynamicDB db(16, 64);
  db.addConnectedZor(129, 1, zor(1));
  const int remotes = static_cast<int>(state.range(0));
  for (int i = 0; i < remotes; ++i) db.remoteCipConnected(129, pod(1000 + i), WideName("r"));
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.isRemoteCipReachableVia(129, pod(1000 + i)));
    i = (i + 1) % remotes;
  }
  state.SetComplexityN(remotes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoteCipReachable)->RangeMultiplier(4)->Range(16, 16384)->Complexity();

}  // namespace

BENCHMARK_MAIN();
