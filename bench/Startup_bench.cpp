// startup_bench [IDLE_SECONDS [RUNS]]
// Runs matrixapp as a process on fresh simulated units and prints:
//  - start-up time to the power LED at time_scale 0.01 (five runs);
//  - for a unit with 64 server ports and 0/0, 1/4, 4/16 and 16/64 stations
//    and pods plugged in (simunit) at time_scale 1, RUNS times each
//    (default 1): how long start-up took, how many devices discovery found
//    (port LEDs lit) and how long each of its two waits for the devices
//    lasted; then, with nothing to do but poll them, idle CPU time per
//    minute, the growth of devices.log per minute and resident memory
//    (VmRSS, VmHWM) over IDLE_SECONDS (default 30); last, per unit size,
//    the median, least and most of the runs;
//  - as references for idle with nothing plugged in, measured before each
//    0/0 run: the CPU time per minute of a process that makes only the
//    hot-plug scanner's waits (the pass's pause and the waits after each
//    bitmap reading), and of one that also waits in a read for the time-out
//    of each of the 16 station links as their threads do; each 0/0 run's
//    figure as a ratio to the first.
// Figures are printed, never checked.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "matrixapp/link/BDTPSlave.h"
#include "matrixapp/link/PortConnectivity.h"
#include "matrixapp/switching/PortScanner.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::MatrixAppProcess;

constexpr int kStartupRuns = 5;
constexpr int kUnitTimeUpMs = 120000;  // start-up at time_scale 1 takes about 30 s

double startupSeconds() {
  MatrixAppProcess app({{"time_scale", "0.01"}});
  const auto begin = Clock::now();
  if (!app.start() || !app.waitUntilUp(MatrixAppProcess::kUpTimeoutMs)) return -1;
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after "pid (comm) "
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of the process's status. matrixapp ends its main thread, whose
// own status then lacks the memory lines: they are read from a live thread.
std::string statusLine(pid_t pid, const std::string& key) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return key + ": ?";
  std::string found = key + ": ?";
  while (dirent* entry = readdir(dir)) {
    std::ifstream in(tasks + "/" + entry->d_name + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(key + ":", 0) == 0) found = line;
    }
    if (found.back() != '?') break;
  }
  closedir(dir);
  return found;
}

pid_t startSimulatedDevices(const std::string& folder, int stations, int pods) {
  if (stations == 0 && pods == 0) return -1;
  const std::string stationCount = std::to_string(stations), podCount = std::to_string(pods);
  pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    execl(SIMUNIT_BIN, SIMUNIT_BIN, folder.c_str(), stationCount.c_str(), podCount.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// The unit's Uid, which devices answer to, and only switch 18 (discovery),
// whose lines tell how the waits for the devices ended.
void prepareDiscoveryUnit(MatrixAppProcess& app) {
  app.writeEeprom(e2e::eeprom::kUid, {0x01, 0x1A, 0x0E, 0x00, 0x00, 0x01, 0x20, 0x10});
  std::vector<uint8_t> debug(e2e::eeprom::kDebugBlockSize, 0);
  debug[0] = e2e::eeprom::kDebugMarker;
  debug[18] = 1;
  app.writeEeprom(e2e::eeprom::kDebugBlock, debug);
}

// Port LEDs that discovery lit (var/state/leds: "<index> 1").
int portLedsLit(const MatrixAppProcess& app) {
  std::istringstream leds(app.readFile("var/state/leds"));
  int lit = 0;
  for (int index = 0, value = 0; leds >> index >> value;) lit += value == 1 ? 1 : 0;
  return lit;
}

// How each wait for the devices ended, from the discovery lines.
void printWaits(const std::string& output) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Number of Devices is") != std::string::npos ||
        line.find("got all Devices") != std::string::npos ||
        line.find("failed to get some") != std::string::npos)
      std::printf("  %s\n", line.c_str());
  }
}

long fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

void sleepMs(long ms) {
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// The waits alone, made as the unit makes them: each hot-plug pass reads
// the user side (a 10 ms wait after closing the driver) and the server side
// (the same, then the attempt's pause; a first reading of 0 needs no
// second), then pauses for the next pass; each station link's thread waits
// in its read for the time-out. Never returns.
[[noreturn]] void makeTheIdleWaits(int stationLinks) {
  constexpr long kAfterDriverCloseMs = 10;
  for (int i = 0; i < stationLinks; ++i)
    std::thread([] {
      for (;;) ::poll(nullptr, 0, BDTPSlave::kReadTimeout);
    }).detach();
  for (;;) {
    sleepMs(kAfterDriverCloseMs);
    sleepMs(kAfterDriverCloseMs);
    sleepMs(PortConnectivity::kAttemptPauseMs);
    ::poll(nullptr, 0, PortScanner::kPassPauseMs);
  }
}

// CPU seconds per minute of a process making only the idle waits.
double idleWaitsCpuPerMinute(int seconds, int stationLinks) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) makeTheIdleWaits(stationLinks);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its threads started
  const double before = cpuSeconds(child);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double used = cpuSeconds(child) - before;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const double perMinute = used * 60.0 / seconds;
  std::printf(
      "the hot-plug scanner's waits alone, with %d station link read time-outs: %.3f s CPU "
      "per minute (%.3f s in %d s)\n",
      stationLinks, perMinute, used, seconds);
  std::fflush(stdout);
  return perMinute;
}

struct IdleFigures {
  double cpuSecondsPerMinute = -1;
  double logKilobytesPerMinute = -1;
};

IdleFigures measureIdle(int stations, int pods, int seconds) {
  IdleFigures figures;
  MatrixAppProcess app({{"time_scale", "1"}, {"server_ports", "64"}, {"station_ports", "16"}});
  prepareDiscoveryUnit(app);
  const auto begin = Clock::now();
  if (!app.start()) {
    std::printf("idle: matrixapp did not start\n");
    return figures;
  }
  const pid_t devices = startSimulatedDevices(app.folder(), stations, pods);
  if (!app.waitUntilUp(kUnitTimeUpMs)) {
    std::printf("idle: the unit did not come up\n");
  } else {
    std::printf("start-up to power LED with %d stations and %d pods at time_scale 1: %.1f s\n",
                stations, pods, std::chrono::duration<double>(Clock::now() - begin).count());
    printWaits(app.output());
    std::printf("  devices discovered (port LEDs lit): %d of %d\n", portLedsLit(app),
                stations + pods);
    const std::string devicesLog = app.file("var/log/devices.log");
    const long log0 = fileSize(devicesLog);
    const double before = cpuSeconds(app.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpuSeconds(app.pid()) - before;
    figures.cpuSecondsPerMinute = used * 60.0 / seconds;
    figures.logKilobytesPerMinute =
        static_cast<double>(fileSize(devicesLog) - log0) / 1024.0 * 60.0 / seconds;
    std::printf(
        "idle, %d stations and %d pods discovered and polled: %.3f s CPU per minute "
        "(%.3f s in %d s), devices.log %.1f KB per minute\n",
        stations, pods, figures.cpuSecondsPerMinute, used, seconds, figures.logKilobytesPerMinute);
    std::printf("  %s\n  %s\n", statusLine(app.pid(), "VmRSS").c_str(),
                statusLine(app.pid(), "VmHWM").c_str());
    std::printf("  %s\n", statusLine(app.pid(), "Threads").c_str());
  }
  std::fflush(stdout);
  if (devices > 0) {
    kill(devices, SIGTERM);
    waitpid(devices, nullptr, 0);
  }
  return figures;
}

// "median m (least l, most h)" of the figures, sorted in place.
std::string spread(std::vector<double>& values) {
  if (values.empty()) return "none";
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "median %.3f (least %.3f, most %.3f)", values[values.size() / 2],
                values.front(), values.back());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const int idleRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
  std::vector<double> runs;
  for (int i = 0; i < kStartupRuns; ++i) runs.push_back(startupSeconds());
  std::sort(runs.begin(), runs.end());
  std::printf(
      "start-up to power LED at time_scale 0.01 (%d runs): min %.3f s, median %.3f s, "
      "max %.3f s\n",
      kStartupRuns, runs.front(), runs[runs.size() / 2], runs.back());
  std::fflush(stdout);
  const std::pair<int, int> sizes[] = {{0, 0}, {1, 4}, {4, 16}, {16, 64}};
  std::vector<std::string> summary;
  constexpr int kStationLinks = 16;
  std::vector<double> scannerWaits, linkWaits, ratios;
  for (const auto& [stations, pods] : sizes) {
    std::vector<double> cpu, log;
    for (int run = 0; run < idleRuns; ++run) {
      const bool empty = stations == 0 && pods == 0;
      const double scanner = empty ? idleWaitsCpuPerMinute(idleSeconds, 0) : -1;
      const double links = empty ? idleWaitsCpuPerMinute(idleSeconds, kStationLinks) : -1;
      const IdleFigures figures = measureIdle(stations, pods, idleSeconds);
      if (figures.cpuSecondsPerMinute < 0) continue;
      cpu.push_back(figures.cpuSecondsPerMinute);
      log.push_back(figures.logKilobytesPerMinute);
      if (scanner <= 0) continue;
      scannerWaits.push_back(scanner);
      linkWaits.push_back(links);
      ratios.push_back(figures.cpuSecondsPerMinute / scanner);
    }
    summary.push_back(std::to_string(stations) + "/" + std::to_string(pods) +
                      ": CPU s per minute " + spread(cpu) + "; devices.log KB per minute " +
                      spread(log));
  }
  summary.push_back("hot-plug scanner's waits alone: CPU s per minute " + spread(scannerWaits) +
                    "; with the station links' read time-outs " + spread(linkWaits) +
                    "; 0/0 as a ratio to the scanner's waits alone " + spread(ratios));
  std::printf("idle over %d s, %d runs each (stations/pods):\n", idleSeconds, idleRuns);
  for (const auto& line : summary) std::printf("  %s\n", line.c_str());
  return 0;
}
