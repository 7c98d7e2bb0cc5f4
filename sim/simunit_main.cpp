// simunit UNIT_FOLDER STATIONS PODS
// Plugs user stations into ports 1..STATIONS and server pods into ports
// 129..128+PODS of a simulated unit and keeps them talking until SIGINT or
// SIGTERM: each station pings the switch until the switch answers, then
// polls it every 200 ms (at once again after a packet), acknowledging what
// it gets and answering the switch's discovery requests; station n asks
// for a shared route to pod n (port 128+n), again every few seconds until
// the switch grants it the pod, and confirms the route information it
// gets. Each pod answers the switch's polls and requests. Prints each new
// packet a station receives and, every 10 s, how often the pods were
// polled.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "platform/DataLinks.h"
#include "sim/SimRoutePackets.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);
// A station pings this often until the switch echoes; the switch may not
// listen to the station side yet (it scans the server side first).
constexpr auto kPingInterval = std::chrono::milliseconds(500);
// How long a ping or poll waits for its answer: a switched-off link never
// answers, and the station must not sleep through the moment it comes on.
constexpr int kAnswerMs = 100;
constexpr auto kReportInterval = std::chrono::seconds(10);
// A station asks for its pod again this often until it is granted (the
// switch refuses while it has not discovered the pod yet).
constexpr auto kRouteRequestInterval = std::chrono::seconds(3);
constexpr uint8_t kPodFamily = 0x10;
constexpr int kMaxStations = platform::DataLinks::kMaxStationLinks;
constexpr int kMaxPods = platform::DataLinks::kMaxServerLinks;

std::atomic<bool> running{true};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A station's route to its pod: asked for until the pod is granted, the
// route information confirmed as it comes.
class PodRoute {
 public:
  PodRoute(sim::SimUserStation& station, bool wanted)
      : station_(station),
        wanted_(wanted),
        pod_(sim::deviceUid(kPodFamily,
                            static_cast<uint16_t>(kFirstServerPort - 1 + station.port()))) {}

  void askWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (!wanted_ || granted_ || !station_.echoedBySwitch() ||
        now - lastAsked_ < kRouteRequestInterval)
      return;
    station_.deliver(
        sim::routeRequest(pod_, station_.uid(), sim::route::kShared, sim::route::kShared),
        kAnswerMs);
    lastAsked_ = now;
  }

  void take(const sim::Bytes& packet) {
    const uint8_t command = sim::commandOf(packet);
    if (command == sim::route::kInfo) {
      station_.deliver(sim::confirmationOf(packet), kAnswerMs);
    } else if (command == sim::route::kPod && packet.size() > sim::route::kPodPurposeOffset) {
      granted_ = packet[sim::route::kPodPurposeOffset] == sim::route::kGrantedPort1;
    } else if (command == sim::route::kRemove) {
      granted_ = false;
    }
  }

 private:
  sim::SimUserStation& station_;
  const bool wanted_;
  const sim::Bytes pod_;
  bool granted_ = false;
  std::chrono::steady_clock::time_point lastAsked_{};
};

// Polls until stopped, at once again after a packet (the switch may hold
// more); a packet is printed when it differs from the last.
void runStation(sim::SimUserStation& station, bool wantsPod) {
  sim::Bytes last;
  auto lastPing = std::chrono::steady_clock::time_point{};
  PodRoute route(station, wantsPod);
  while (running) {
    if (!station.echoedBySwitch() && std::chrono::steady_clock::now() - lastPing >= kPingInterval) {
      station.deliver(sim::devicePing(), kAnswerMs);
      lastPing = std::chrono::steady_clock::now();
    }
    route.askWhenDue();
    if (std::optional<sim::Bytes> packet = station.pollForPacket(1, kAnswerMs)) {
      if (*packet != last)
        say("station " + std::to_string(station.port()) + " got " + sim::hexText(*packet));
      last = *packet;
      route.take(*packet);
      continue;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string podReport(const std::vector<std::unique_ptr<sim::SimServerPod>>& pods) {
  std::ostringstream line;
  line << "pods polled:";
  for (const auto& pod : pods) line << ' ' << pod->port() << '=' << pod->pollsReceived();
  return line.str();
}

}  // namespace

int main(int argc, char** argv) {
  const int stations = argc == 4 ? std::atoi(argv[2]) : -1;
  const int pods = argc == 4 ? std::atoi(argv[3]) : -1;
  if (stations < 0 || stations > kMaxStations || pods < 0 || pods > kMaxPods) {
    std::fprintf(stderr, "usage: simunit UNIT_FOLDER STATIONS(0..16) PODS(0..64)\n");
    return 2;
  }
  const std::string folder = argv[1];

  // Only the main thread takes the stop signals.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::unique_ptr<sim::SimServerPod>> podList;
  for (int i = 0; i < pods; ++i) {
    auto pod = std::make_unique<sim::SimServerPod>(folder, kFirstServerPort + i);
    if (!pod->plugIn()) {
      std::fprintf(stderr, "simunit: cannot plug a pod into port %d\n", kFirstServerPort + i);
      return 1;
    }
    pod->start();
    podList.push_back(std::move(pod));
  }
  std::vector<std::unique_ptr<sim::SimUserStation>> stationList;
  std::vector<std::thread> stationThreads;
  for (int port = 1; port <= stations; ++port) {
    auto station = std::make_unique<sim::SimUserStation>(folder, port);
    if (!station->plugIn()) {
      std::fprintf(stderr, "simunit: cannot plug a station into port %d\n", port);
      running = false;
      break;
    }
    stationThreads.emplace_back(runStation, std::ref(*station), port <= pods);
    stationList.push_back(std::move(station));
  }
  say("simunit: " + std::to_string(stationList.size()) + " stations and " +
      std::to_string(podList.size()) + " pods plugged in");

  const timespec report{std::chrono::seconds(kReportInterval).count(), 0};
  while (running) {
    if (sigtimedwait(&stop, nullptr, &report) > 0) break;
    if (!podList.empty()) say(podReport(podList));
  }
  running = false;
  for (std::thread& t : stationThreads) t.join();
  for (auto& pod : podList) pod->stop();
  return 0;
}
