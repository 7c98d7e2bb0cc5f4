// startup_bench [IDLE_SECONDS]
// Runs matrixapp as a process on fresh simulated units and prints:
//  - start-up time to the power LED at time_scale 0.01 (five runs);
//  - for a unit with 64 server ports, 16 stations and 64 pods plugged in
//    (simunit) at time_scale 1: how long start-up took, how many devices
//    discovery found (port LEDs lit) and how long each of its two waits for
//    the devices lasted; then, with nothing to do but poll them, idle CPU
//    time per minute and resident memory (VmRSS, VmHWM) over IDLE_SECONDS
//    (default 30). Figures are printed, never checked.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

pid_t startSimulatedDevices(const std::string& folder) {
  pid_t child = fork();
  if (child == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    execl(SIMUNIT_BIN, SIMUNIT_BIN, folder.c_str(), "16", "64", static_cast<char*>(nullptr));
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

void measureIdle(int seconds) {
  MatrixAppProcess app({{"time_scale", "1"}, {"server_ports", "64"}, {"station_ports", "16"}});
  prepareDiscoveryUnit(app);
  const auto begin = Clock::now();
  if (!app.start()) {
    std::printf("idle: matrixapp did not start\n");
    return;
  }
  const pid_t devices = startSimulatedDevices(app.folder());
  if (!app.waitUntilUp(kUnitTimeUpMs)) {
    std::printf("idle: the unit did not come up\n");
  } else {
    std::printf("start-up to power LED with 16 stations and 64 pods at time_scale 1: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - begin).count());
    printWaits(app.output());
    std::printf("  devices discovered (port LEDs lit): %d of 80\n", portLedsLit(app));
    const double before = cpuSeconds(app.pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = cpuSeconds(app.pid()) - before;
    std::printf(
        "idle, 16 stations and 64 pods discovered and polled: %.3f s CPU per minute "
        "(%.3f s in %d s)\n",
        used * 60.0 / seconds, used, seconds);
    std::printf("  %s\n  %s\n", statusLine(app.pid(), "VmRSS").c_str(),
                statusLine(app.pid(), "VmHWM").c_str());
    std::printf("  %s\n", statusLine(app.pid(), "Threads").c_str());
  }
  if (devices > 0) {
    kill(devices, SIGTERM);
    waitpid(devices, nullptr, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  std::vector<double> runs;
  for (int i = 0; i < kStartupRuns; ++i) runs.push_back(startupSeconds());
  std::sort(runs.begin(), runs.end());
  std::printf(
      "start-up to power LED at time_scale 0.01 (%d runs): min %.3f s, median %.3f s, "
      "max %.3f s\n",
      kStartupRuns, runs.front(), runs[runs.size() / 2], runs.back());
  std::fflush(stdout);
  measureIdle(idleSeconds);
  return 0;
}
