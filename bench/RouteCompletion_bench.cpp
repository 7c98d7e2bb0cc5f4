// route_completion_bench [ROUTES]
// Time from a station's RouteRequest to the GRANTED of its pod, software
// only: in process, the packets go through the whole packet factory of a
// simulated unit to a running route handler over its device database and
// simulated crosspoint; the station confirms the route information at once
// and the pod (one without switching capabilities, so the switch answers
// for it) takes no part. After each route the station removes it again.
// Prints the median and the 99th percentile over ROUTES (default 1000),
// once with the unit's time as it runs on the unit (each crosspoint change
// waits 10 ms for the matrix to settle) and once with unit time at a
// thousandth, which leaves the software's share; then the same split into
// request to RouteInfo (a hand-off to the handler's thread and back) and
// confirmation to GRANTED (the crosspoint change with its wait), and the
// processor time per route of the whole process, the simulated unit's own
// threads included. Figures are printed, never checked.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <vector>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/net/IpAddr.h"
#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/PFZor.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/route/RoutePackets.h"
#include "matrixapp/switching/RouteHandler.h"
#include "matrixapp/switching/SwitchHandler.h"
#include "matrixapp/testing/RecordingLinkStatus.h"
#include "matrixapp/testing/RoutePacketBytes.h"
#include "matrixapp/testing/ScopedInstall.h"
#include "matrixapp/testing/UnitServices.h"
#include "platform/TestUnit.h"

namespace route_completion_bench {
namespace {

using Clock = std::chrono::steady_clock;

const Uid kStation(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x03, 0x40, 0x10);
const Uid kPod(0x02, 0x1A, 0x0E, 0x00, 0x01, 0x33, 0x10, 0x10);
constexpr PortNumber kStationPort = 3;
constexpr PortNumber kPodPort = 133;
constexpr uint8_t kShared = 1;
constexpr uint8_t kRouteRequest = 0x50;
constexpr uint8_t kRouteInfo = 0x52;
constexpr uint8_t kRoutePod = 0x57;
constexpr uint8_t kRouteRemove = 0x56;
constexpr uint8_t kRouteAdd = 0x58;
constexpr auto kAnswerWait = std::chrono::seconds(5);
constexpr int kDefaultRoutes = 1000;

// Hands what is sent to the station to the waiting benchmark at once.
class StationEnd : public Transmitter {
 public:
  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override {
    if (port != kStationPort) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    received_.emplace_back(bytes, bytes + size);
    arrived_.notify_all();
    return true;
  }

  // The next packet of `command` sent to the station; none within the wait.
  std::optional<Bytes> take(uint8_t command) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found = [&] {
      return std::find_if(received_.begin(), received_.end(),
                          [command](const Bytes& p) { return p.size() > 3 && p[3] == command; });
    };
    if (!arrived_.wait_for(lock, kAnswerWait, [&] { return found() != received_.end(); }))
      return std::nullopt;
    Bytes packet = *found();
    received_.clear();
    return packet;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Bytes> received_;
};

// Stands still, so no request's window passes however fast the unit's own
// time runs, and lets a waiting thread sleep until it is woken, as the
// unit's clock does: the handler's thread then wakes when its route is
// completed, not every millisecond as with a test's hand-moved clock.
class StillClock : public UnitClock {
 public:
  uint64_t nowMs() const override { return 0; }
  std::chrono::microseconds realWait(uint64_t unitMs) const override {
    return std::chrono::milliseconds(unitMs);
  }
};

Bytes confirmationOf(const Bytes& info) {
  return routePacket(kRouteAdd, kPod, kStation, Bytes(info.begin() + 20, info.begin() + 30));
}

double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<size_t>(share * static_cast<double>(values.size() - 1));
  return values[at];
}

double processCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double microsBetween(Clock::time_point begin, Clock::time_point end) {
  return std::chrono::duration<double, std::micro>(end - begin).count();
}

// Median and 99th percentile of one figure of every route.
struct Figure {
  const char* name;
  std::vector<double> micros;
};

void print(const Figure& figure) {
  std::printf("  %s: median %.1f us, 99th percentile %.1f us\n", figure.name,
              percentile(figure.micros, 0.5), percentile(figure.micros, 0.99));
}

int run(int routes, const char* timeScale) {
  platform::TestUnit unit(
      {{"server_ports", "16"}, {"station_ports", "16"}, {"time_scale", timeScale}});
  UnitServices services(Uid(0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10), WideName("sw"));
  DynamicDB db(16, 16);
  ScopedInstall<DynamicDB> installedDb(&db);
  db.addConnectedKiv(kStationPort, 1, kStation);
  db.addConnectedCip(kPodPort, 1, kPod);
  StationEnd station;
  ScopedInstall<Transmitter> installedTransmitter(&station);
  InstalledObject<PortConnectivity> connectivity;
  InstalledObject<IpAddr> ipAddr;
  InstalledObject<PaxonHandlerZor> sender;
  CommandRegistry commands;
  registerRoutePackets(commands);
  PFZor factory(commands);
  const auto receive = [&factory](const Bytes& packet) {
    factory.createPacket(packet.size(), kStationPort, packet.data());
  };
  EepromHandler eeprom;
  RecordingLinkStatus links;
  StillClock clock;
  InstalledObject<DeviceComms> boards;
  InstalledObject<SwitchHandler> crosspoint;
  RouteHandler handler(db, *crosspoint, eeprom, clock, links, &station);
  ScopedInstall<RouteActions> installed(&handler);
  handler.start();

  const Bytes request = routePacket(kRouteRequest, kPod, kStation, {kShared, kShared});
  const Bytes removal =
      routePacket(kRouteRemove, kPod, kStation, fieldsWithUids({}, {kStation, kPod}));
  std::vector<double> micros;
  Figure toInfo{"request to RouteInfo", {}};
  Figure toGranted{"confirmation to GRANTED", {}};
  Figure cpu{"process CPU per route", {}};
  for (int i = 0; i < routes; ++i) {
    const double cpuBegin = processCpuMicros();
    const auto begin = Clock::now();
    receive(request);
    std::optional<Bytes> info = station.take(kRouteInfo);
    if (!info) break;
    const auto infoArrived = Clock::now();
    receive(confirmationOf(*info));
    if (!station.take(kRoutePod)) break;
    const auto granted = Clock::now();
    micros.push_back(microsBetween(begin, granted));
    toInfo.micros.push_back(microsBetween(begin, infoArrived));
    toGranted.micros.push_back(microsBetween(infoArrived, granted));
    cpu.micros.push_back(processCpuMicros() - cpuBegin);
    receive(removal);
  }
  if (micros.size() != static_cast<size_t>(routes)) {
    std::printf("route %zu of %d was not granted\n", micros.size() + 1, routes);
    return 1;
  }
  std::printf(
      "time_scale %s: RouteRequest to GRANTED over %d routes: median %.1f us, 99th percentile "
      "%.1f us\n",
      timeScale, routes, percentile(micros, 0.5), percentile(micros, 0.99));
  for (const Figure* figure : {&toInfo, &toGranted, &cpu}) print(*figure);
  return 0;
}

}  // namespace
}  // namespace route_completion_bench

int main(int argc, char** argv) {
  const int routes = argc > 1 ? std::atoi(argv[1]) : route_completion_bench::kDefaultRoutes;
  if (routes < 1) {
    std::fprintf(stderr, "usage: route_completion_bench [ROUTES]\n");
    return 2;
  }
  return route_completion_bench::run(routes, "1") + route_completion_bench::run(routes, "0.001");
}
