// The Env of the unit itself: every call goes to the kernel, paths are used
// as they are, programs run from PATH, time is not scaled.
#pragma once

#include "platform/Env.h"
#include "platform/ScaledClock.h"

namespace platform {

// Holds no state besides the clock: descriptors are the kernel's own numbers, and interface and
// route changes affect the running system.
class RealEnv : public Env {
 public:
  bool isSimulated() const override { return false; }
  std::string root() const override { return "/"; }
  std::string path(const std::string& unitPath) const override { return unitPath; }

  // mode matters only when flags ask for a file to be created, and the process umask still applies
  // to it.
  int open(const std::string& unitPath, int flags, mode_t mode = 0644) override;
  int close(int fd) override;
  ssize_t read(int fd, void* buf, size_t count) override;
  ssize_t write(int fd, const void* buf, size_t count) override;
  off_t lseek(int fd, off_t offset, int whence) override;
  int ioctl(int fd, unsigned long request, void* arg) override;
  int ioctlValue(int fd, unsigned long request, unsigned long value) override;
  int fcntl(int fd, int command, int argument) override;

  int stat(const std::string& unitPath, struct stat& info) override;
  int fstat(int fd, struct stat& info) override;
  int mkdir(const std::string& unitPath, mode_t mode) override;
  int rmdir(const std::string& unitPath) override;
  int unlink(const std::string& unitPath) override;
  int rename(const std::string& fromUnitPath, const std::string& toUnitPath) override;
  DIR* opendir(const std::string& unitPath) override;
  std::string currentDirectory() const override;

  // output may be null when the text is not wanted. An empty argv gives -1 with EINVAL.
  int runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string* output = nullptr,
                 CommandEnvironment environment = CommandEnvironment::kInherited) override;
  pid_t spawnCommand(const std::vector<std::string>& argv) override;

  // False with errno set if any part cannot be read; info is then unchanged.
  bool getInterface(const std::string& name, InterfaceInfo& info) override;
  // settings is a set of kSet... bits; fields of info whose bit is absent are ignored.
  bool setInterface(const std::string& name, const InterfaceInfo& info, unsigned settings) override;
  // Read from /proc/net/route.
  bool getRoutes(std::vector<RouteEntry>& routes) override;
  bool addRoute(const RouteEntry& route) override;
  bool deleteRoute(const RouteEntry& route) override;

  // Monotonic time, good for measuring spans but not a date.
  uint64_t nowMs() const override { return clock_.nowMs(); }
  void sleepMs(uint64_t unitMs) const override { clock_.sleepMs(unitMs); }
  // With the scale of 1 used here, 150 gives 150000.
  uint64_t realMicros(uint64_t unitMs) const override { return clock_.realMicros(unitMs); }
  double timeScale() const override { return clock_.scale(); }

 private:
  // request is SIOCADDRT or SIOCDELRT; false with errno set when the kernel refuses.
  bool updateRoute(const RouteEntry& route, unsigned long request);

  // Default-built, which gives scale 1.0, so unit time and real time run alike.
  ScaledClock clock_;
};

}  // namespace platform
