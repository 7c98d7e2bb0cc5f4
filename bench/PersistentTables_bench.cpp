// Start-up scans of the flash tables on the simulated flash, and the flash
// writes each user change costs (write amplification).
#include <benchmark/benchmark.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "matrixapp/db/PersistDB.h"
#include "matrixapp/db/UserTable.h"
#include "matrixapp/testing/FlashTestUnit.h"

namespace {

std::string userName(int i) { return "user" + std::to_string(i); }

void fillUsers(UserTable& table, int count) {
  for (int i = 0; i < count; ++i) table.create(WideName(userName(i)), WideName("pw"), 1);
}

void BM_ScanFullUserTable(benchmark::State& state) {
  FlashTestUnit unit;
  {
    UserTable table;
    table.init();
    fillUsers(table, 295);
  }
  for (auto _ : state) {
    UserTable table;
    table.init();
    benchmark::DoNotOptimize(table.size());
  }
  state.SetItemsProcessed(state.iterations() * 295);
}
BENCHMARK(BM_ScanFullUserTable)->Unit(benchmark::kMillisecond);

// Fills every region of the table area to its last slot: 295 users, 255
// nodes, the rights region and (inside it) no statistics.
void fillTableArea(FlashTestUnit& unit) {
  {
    UserTable users;
    users.init();
    fillUsers(users, 294);
    users.create(WideName("admin"), WideName("pw"), 15);
  }
  std::vector<uint8_t> nodes;
  for (int i = 1; i <= 255; ++i) {
    NodeRecord record(0, static_cast<uint8_t>(i),
                      NodeInfo(Uid(0, 0, 0, 0, 0, uint8_t(i), 0x20, 0), 0x0A000000u + i, 9734, 0));
    std::vector<uint8_t> image(NodeRecord::SLOT_SIZE);
    record.toImage(image.data());
    nodes.insert(nodes.end(), image.begin(), image.end());
  }
  unit.poke(NodeTable::START, nodes);
  std::vector<uint8_t> rights;
  for (uint32_t a = PermissionsTable::START;
       a + PermissionsRecord::SLOT_SIZE < PermissionsTable::LIMIT;
       a += PermissionsRecord::SLOT_SIZE) {
    const uint32_t n = (a - PermissionsTable::START) / PermissionsRecord::SLOT_SIZE;
    PermissionsRecord record(
        a, static_cast<uint16_t>(n % 0xFFFE + 1), static_cast<uint16_t>(n % 295 + 1),
        Uid(0, 0, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0x10, 0), 2, 0, 0);
    std::vector<uint8_t> image(PermissionsRecord::SLOT_SIZE);
    record.toImage(image.data());
    if (n >= 0xFFFE) image.back() = AbstractRecord::DELETED_MARKER;  // ids are 16 bits
    rights.insert(rights.end(), image.begin(), image.end());
  }
  unit.poke(PermissionsTable::START, rights);
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Start-up of every table over a full table area; the reference is the
// scan of the user region alone over the same area, in the same run.
void BM_ScanFullTableArea(benchmark::State& state) {
  FlashTestUnit unit;
  fillTableArea(unit);
  double areaCpu = 0;
  double userRegionCpu = 0;
  for (auto _ : state) {
    double cpu0 = threadCpuSeconds();
    {
      PersistDB db;
      db.init();
      benchmark::DoNotOptimize(db.getNodeCount());
    }
    areaCpu += threadCpuSeconds() - cpu0;
    state.PauseTiming();
    cpu0 = threadCpuSeconds();
    {
      UserTable users;
      users.init();
      benchmark::DoNotOptimize(users.size());
    }
    userRegionCpu += threadCpuSeconds() - cpu0;
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["area_cpu_ms"] = areaCpu * 1000 / runs;
  state.counters["user_region_cpu_ms"] = userRegionCpu * 1000 / runs;
  state.counters["ratio_to_user_region"] = userRegionCpu > 0 ? areaCpu / userRegionCpu : 0;
}
BENCHMARK(BM_ScanFullTableArea)->Unit(benchmark::kMillisecond);

// One change of user `i` (cycling over ten users): a new password.
bool changeUser(UserTable& table, int i) {
  const WideName name(userName(i % 10));
  return table.update(name, name, WideName((i / 10) % 2 ? "a" : "b"), 1);
}

// Flash writes and bytes per change of `changes` changes made by `change`.
void countWrites(benchmark::State& state, FlashTestUnit& unit, int changes,
                 const std::function<void(int)>& change) {
  const size_t writesBefore = unit.flashWrites();
  const size_t bytesBefore = unit.flashBytesWritten();
  for (int i = 0; i < changes; ++i) change(i);
  state.counters["writes_per_change"] = double(unit.flashWrites() - writesBefore) / changes;
  state.counters["bytes_per_change"] = double(unit.flashBytesWritten() - bytesBefore) / changes;
}

// A changed user with room in the region moves to a new slot (two writes);
// in a full region it is rewritten in place (one write).
void BM_UserChange(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  FlashTestUnit unit;
  UserTable table;
  table.init();
  fillUsers(table, users);
  countWrites(state, unit, 20, [&](int i) { changeUser(table, i); });
  int i = 0;
  for (auto _ : state) {
    changeUser(table, i++);
    if (table.remainingSlots() == 0 && users < 295) {
      state.PauseTiming();
      table.clear();
      fillUsers(table, users);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_UserChange)->Arg(10)->Arg(295)->Unit(benchmark::kMicrosecond);

// Deleting a user and creating one in a full region (reusing its slot).
void BM_UserDeleteAndCreate(benchmark::State& state) {
  FlashTestUnit unit;
  UserTable table;
  table.init();
  fillUsers(table, 295);
  auto cycle = [&](int) {
    table.removeByName(WideName(userName(0)));
    table.create(WideName(userName(0)), WideName("pw"), 1);
  };
  countWrites(state, unit, 20, cycle);
  for (auto _ : state) cycle(0);
}
BENCHMARK(BM_UserDeleteAndCreate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
