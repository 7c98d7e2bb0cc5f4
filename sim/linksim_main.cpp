// linksim UNIT_FOLDER station|pod PORT
// Plugs a simulated user station (port 1..16) or server pod (129..192) into
// a simulated unit. Packets from the switch are printed as hexadecimal
// lines; each hexadecimal line read from standard input is sent to the
// switch as a packet. Ends at the end of the input.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "matrixapp/base/PortNumbers.h"
#include "platform/DataLinks.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(200);

bool parseHex(const std::string& line, sim::Bytes& out) {
  std::string digits;
  for (char c : line) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  out.clear();
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return !out.empty() && digits.size() % 2 == 0;
}

void print(const sim::Bytes& packet) {
  std::printf("%s\n", sim::hexText(packet).c_str());
  std::fflush(stdout);
}

// Lines of standard input, read on a thread of their own.
class Input {
 public:
  Input() : thread_([this] { readAll(); }) { thread_.detach(); }
  bool take(sim::Bytes& packet) {
    std::lock_guard<std::mutex> hold(lock_);
    if (packets_.empty()) return false;
    packet = packets_.front();
    packets_.pop_front();
    return true;
  }
  bool ended() const { return ended_; }

 private:
  void readAll() {
    std::string line;
    sim::Bytes packet;
    while (std::getline(std::cin, line)) {
      if (!parseHex(line, packet)) continue;
      std::lock_guard<std::mutex> hold(lock_);
      packets_.push_back(packet);
    }
    ended_ = true;
  }
  std::mutex lock_;
  std::deque<sim::Bytes> packets_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

int runStation(const std::string& folder, int port) {
  sim::SimUserStation station(folder, port);
  if (!station.plugIn()) return 1;
  Input input;
  sim::Bytes packet;
  while (!input.ended()) {
    while (input.take(packet)) station.deliver(packet);
    if (auto received = station.pollForPacket(1)) print(*received);
    std::this_thread::sleep_for(kPollInterval);
  }
  return 0;
}

int runPod(const std::string& folder, int port) {
  sim::SimServerPod pod(folder, port);
  if (!pod.plugIn()) return 1;
  pod.start();
  Input input;
  sim::Bytes packet;
  size_t printed = 0;
  while (!input.ended()) {
    while (input.take(packet)) pod.queuePacket(packet);
    std::vector<sim::Bytes> received = pod.receivedPackets();
    for (; printed < received.size(); ++printed) print(received[printed]);
    std::this_thread::sleep_for(kPollInterval);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: linksim UNIT_FOLDER station|pod PORT\n");
    return 2;
  }
  const std::string kind = argv[2];
  const int port = std::atoi(argv[3]);
  if (kind == "station" && port >= 1 && port <= platform::DataLinks::kMaxStationLinks)
    return runStation(argv[1], port);
  if (kind == "pod" && port >= kFirstServerPort &&
      port < kFirstServerPort + platform::DataLinks::kMaxServerLinks)
    return runPod(argv[1], port);
  std::fprintf(stderr, "linksim: a station takes ports 1..16, a pod 129..192\n");
  return 2;
}
