// The simulated unit: the Env used when MATRIX_ROOT names a folder other
// than "/". The folder is made a unit on construction (UnitFolder); device
// paths reach simulated drivers, everything else is a file under the
// folder; programs run under the folder or as stand-ins; eth0 and the
// routing table live in unit.conf; time runs at unit.conf's time_scale;
// setting() answers from unit.conf as well.
//
// Devices: "/dev/i2c1a", "/dev/fl" (ImageDevice), "/dev/dlout<N>",
// "/dev/dlin<N>" (DataLinks), "/dev/di" (DeviceInfoDevice), "/dev/ms"
// (CrosspointDevice), "/dev/led" (LedDevice), "/dev/fpga" (FpgaDevice),
// "/dev/zor" (UnitControlDevice). A driver is built on its first open.
// The data links start listening with the first open of a link or of
// "/dev/zor", the first bitmap request to "/dev/di", or startLinks(); only
// one process of a unit can own them (see DataLinks.h), so a program that
// uses none of these (menu, dirgated) never takes them. An open device has
// a descriptor number no other open gets; once closed, the number waits for
// the next device open (closing it again fails with EBADF).
//
// Programs (runCommand, spawnCommand): every run appends its argument
// vector as one line to var/log/commands.log. argv[0] is looked up under the
// folder ("/bin/flash" -> <root>/bin/flash; a bare name in bin, sbin,
// usr/bin) and run there with MATRIX_ROOT set and the folder as working
// folder. When it is not found: "tar" and "mv" run the machine's own with
// every path argument mapped under the folder (a path that leaves it, or an
// option that runs programs, refuses the run: -1, EACCES); anything else is
// a stand-in that only logs and exits with unit.conf's
// command_status_<name> (else command_status, else 0). The nvdata stand-in
// also keeps what "nvdata setenv NAME [VALUE]" stores when it exits 0:
// var/state/bootenv, "NAME=VALUE" lines (no VALUE removes NAME).
//
// eth0: eth0_addr, eth0_netmask, eth0_broadcast, eth0_hwaddr, eth0_up (1,
// the default: a hardware-address write is refused); routes: the
// interface's own network, the default route (eth0_gateway, 0.0.0.0 for
// none, with eth0_gateway_options "metric/mtu/window/irtt") and further
// routes in eth0_routes ("dest/mask/gateway/flags/metric/mtu/window/irtt,..."
// dotted, numbers decimal). proc/net/route under the folder is rewritten
// from them in the kernel's format.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/DataLinks.h"
#include "platform/DeviceInfoScript.h"
#include "platform/Env.h"
#include "platform/FaultInjector.h"
#include "platform/LogFile.h"
#include "platform/ScaledClock.h"
#include "platform/SimDevice.h"
#include "platform/SimNetwork.h"
#include "platform/UnitConfig.h"
#include "platform/UnitRoot.h"

namespace platform {

class SimulatedEnv : public Env {
 public:
  // Makes `folder` a unit when needed. Construction does not fail: what
  // could not be made fails later, when used, with errno set.
  explicit SimulatedEnv(const std::string& folder);
  ~SimulatedEnv() override;

  bool isSimulated() const override { return true; }
  std::string root() const override { return root_.folder(); }
  std::string path(const std::string& unitPath) const override;

  int open(const std::string& unitPath, int flags, mode_t mode = 0644) override;
  int close(int fd) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  int ioctlValue(int fd, unsigned long request, unsigned long value) override;
  int fcntl(int fd, int command, int argument) override;

  // Paths resolve as path() does; opendir() meets the injected open faults.
  int stat(const std::string& unitPath, struct stat& info) override;
  int fstat(int fd, struct stat& info) override;
  int mkdir(const std::string& unitPath, mode_t mode) override;
  int rmdir(const std::string& unitPath) override;
  int unlink(const std::string& unitPath) override;
  // Both meet the injected faults (Rename by the path renamed).
  int rename(const std::string& fromUnitPath, const std::string& toUnitPath) override;
  int fsync(int fd) override;
  DIR* opendir(const std::string& unitPath) override;
  // Always "/": relative paths count from the root.
  std::string currentDirectory() const override { return "/"; }

  int runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string* output = nullptr,
                 CommandEnvironment environment = CommandEnvironment::kInherited) override;
  pid_t spawnCommand(const std::vector<std::string>& argv) override;
  // Only processes that run for this unit (MATRIX_ROOT is its folder), so
  // units side by side never signal each other's programs.
  int signalProcess(pid_t pid, const std::string& name, int signal) override;
  // var/state/hostname.
  int setHostName(const std::string& name) override;
  // unit.conf's terminal_name, else the machine's name of the terminal.
  std::string terminalName(int fd) override;
  // unit.conf's kernel_release, else "2.4.20".
  std::string kernelRelease() override;

  bool getInterface(const std::string& name, InterfaceInfo& info) override;
  bool setInterface(const std::string& name, const InterfaceInfo& info, unsigned settings) override;
  bool getRoutes(std::vector<RouteEntry>& routes) override;
  bool addRoute(const RouteEntry& route) override;
  bool deleteRoute(const RouteEntry& route) override;

  uint64_t nowMs() const override { return clock_.nowMs(); }
  void sleepMs(uint64_t unitMs) const override { clock_.sleepMs(unitMs); }
  uint64_t realMicros(uint64_t unitMs) const override { return clock_.realMicros(unitMs); }
  double timeScale() const override { return clock_.scale(); }

  long setting(const std::string& key, long fallback) const override {
    return config_.getInt(key, fallback);
  }

  // --- Controls for tests and simulators -----------------------------------
  UnitConfig& config() { return config_; }
  FaultInjector& faults() { return faults_; }
  // Starts the data links now; false (errno EBUSY) when another process of
  // this unit owns them.
  bool startLinks();
  DataLinks& links() { return links_; }
  // Scripted answers of "/dev/di" to its bitmap requests.
  DeviceInfoScript& deviceInfoScript() { return deviceInfoScript_; }

 private:
  struct OpenFile {
    std::string unitPath;
    std::shared_ptr<SimHandle> handle;  // null for a plain file
  };

  struct DeviceKind;  // a simulated driver: its name and how to build it

  static const DeviceKind* findDevice(const std::string& name);
  static bool isDevice(const std::string& name);
  std::shared_ptr<SimHandle> openDevice(const std::string& device, int flags);
  SimDevice* device(const DeviceKind& kind);
  bool lookup(int fd, OpenFile& file);
  int ioctlOn(int fd, unsigned long request, const IoctlArg& arg);
  std::string findProgram(const std::string& argv0) const;
  bool confineArguments(std::vector<std::string>& argv) const;
  // A descriptor number for an opened device that no other open can get.
  int takeDeviceFd();
  // One --option of confineArguments: false when refused.
  bool confineLongOption(std::string& arg) const;
  int standInStatus(const std::string& name) const;
  // Runs the stand-in of a program not found under the folder.
  int runStandIn(const std::vector<std::string>& argv);
  void storeBootEnvironment(const std::vector<std::string>& argv);

  UnitRoot root_;
  UnitConfig config_;
  ScaledClock clock_;
  LogFile devicesLog_;
  LogFile commandsLog_;
  FaultInjector faults_;
  DataLinks links_;
  DeviceInfoScript deviceInfoScript_;
  std::mutex devicesLock_;
  std::map<std::string, std::unique_ptr<SimDevice>> devices_;
  std::mutex filesLock_;
  std::unordered_map<int, OpenFile> files_;
  // Descriptors of closed devices, given to the next device opens: the
  // server side opens and closes a link around every exchange.
  std::vector<int> spareDeviceFds_;
  SimNetwork network_;
  const int deviceFdSource_;        // copied for each open device
  std::mutex bootEnvironmentLock_;  // guards var/state/bootenv's rewrite
};

// The process-wide environment when it is a simulated unit, else nullptr.
SimulatedEnv* simulatedEnv();

}  // namespace platform
