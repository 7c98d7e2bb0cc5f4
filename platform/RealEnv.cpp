/*
 * Carries out Env calls as direct system calls, so most methods return the kernel's result and
 * leave its errno in place. Commands go to CommandRunner, with the time limit first converted by
 * clock_. Interface and route calls fill a kernel record and pass it through socketRequest, which
 * opens a socket for that one request, so no network socket is kept between calls. Addresses are
 * in host byte order in InterfaceInfo and RouteEntry and in network order in the kernel records;
 * the helpers at the top convert between them.
 */
#include "platform/RealEnv.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/CommandRunner.h"

namespace platform {

namespace {

// One network request on a datagram socket; false with errno on failure.
bool socketRequest(unsigned long request, void* record) {
  // The ioctl only needs some socket to reach the network stack; nothing is sent through it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int result = ::ioctl(fd, request, record);
  // close() may overwrite errno, so the ioctl's error is saved before it and put back afterwards.
  const int error = errno;
  ::close(fd);
  errno = error;
  return result == 0;
}

// Puts the name into the record and sends it. The caller must pass a zeroed record: at most 15
// characters are copied, so the last byte of ifr_name is the terminator only because it was
// already 0. A name of 16 characters or more is refused with EINVAL, not cut to a different
// interface's name.
bool interfaceRequest(const std::string& name, unsigned long request, ifreq& record) {
  if (name.empty() || name.size() >= IFNAMSIZ) {
    errno = EINVAL;
    return false;
  }
  std::strncpy(record.ifr_name, name.c_str(), IFNAMSIZ - 1);
  return socketRequest(request, &record);
}

bool getAddress(const std::string& name, unsigned long request, uint32_t& address) {
  ifreq record{};
  if (!interfaceRequest(name, request, record)) return false;
  sockaddr_in in{};
  // Copying the bytes avoids reading a sockaddr through a pointer to another type.
  std::memcpy(&in, &record.ifr_addr, sizeof in);
  address = ntohl(in.sin_addr.s_addr);
  return true;
}

bool setAddress(const std::string& name, unsigned long request, uint32_t address) {
  ifreq record{};
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(&record.ifr_addr, &in, sizeof in);
  return interfaceRequest(name, request, record);
}

// Fills one address slot of a route record; the kernel expects AF_INET in it even when the address
// is 0.
void toSockaddr(sockaddr& out, uint32_t address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address);
  std::memcpy(&out, &in, sizeof in);
}

}  // namespace

int RealEnv::open(const std::string& unitPath, int flags, mode_t mode) {
  return ::open(unitPath.c_str(), flags, mode);
}
int RealEnv::close(int fd) { return ::close(fd); }
ssize_t RealEnv::read(int fd, void* buf, size_t count) { return ::read(fd, buf, count); }
ssize_t RealEnv::write(int fd, const void* buf, size_t count) { return ::write(fd, buf, count); }
off_t RealEnv::lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int RealEnv::ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
// The value itself travels in the argument slot, for requests that take a number where others take
// an address.
int RealEnv::ioctlValue(int fd, unsigned long request, unsigned long value) {
  return ::ioctl(fd, request, value);
}

int RealEnv::fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }

int RealEnv::stat(const std::string& unitPath, struct stat& info) {
  return ::stat(unitPath.c_str(), &info);
}
int RealEnv::fstat(int fd, struct stat& info) { return ::fstat(fd, &info); }
int RealEnv::mkdir(const std::string& unitPath, mode_t mode) {
  return ::mkdir(unitPath.c_str(), mode);
}
int RealEnv::rmdir(const std::string& unitPath) { return ::rmdir(unitPath.c_str()); }
int RealEnv::unlink(const std::string& unitPath) { return ::unlink(unitPath.c_str()); }
int RealEnv::rename(const std::string& fromUnitPath, const std::string& toUnitPath) {
  return ::rename(fromUnitPath.c_str(), toUnitPath.c_str());
}
DIR* RealEnv::opendir(const std::string& unitPath) { return ::opendir(unitPath.c_str()); }

// Doubles the buffer from 256 bytes for as long as getcwd reports ERANGE. Any other error, such as
// a current directory that has been removed, gives an empty string.
std::string RealEnv::currentDirectory() const {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

// An empty argv fails with EINVAL before output is touched; otherwise output is emptied first, so
// it holds no text from an earlier command. A negative timeoutMs becomes -1, no limit, and 5000
// becomes 5000000 microseconds.
int RealEnv::runCommand(const std::vector<std::string>& argv, int timeoutMs, std::string* output,
                        CommandEnvironment environment) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  if (output) output->clear();
  const int64_t timeout = clock_.realTimeoutMicros(timeoutMs);
  // argv[0] serves both as the program to run and as the argument zero it sees.
  CommandSpec spec{argv[0], argv, "", {}};
  if (environment == CommandEnvironment::kCleared) CommandRunner::clearEnvironment(spec);
  return CommandRunner::run(spec, timeout, output);
}

// Returns what CommandRunner::spawn gives, with no time limit or output passed on; the environment
// is not cleared here.
pid_t RealEnv::spawnCommand(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    errno = EINVAL;
    return -1;
  }
  return CommandRunner::spawn(CommandSpec{argv[0], argv, "", {}});
}

bool RealEnv::getInterface(const std::string& name, InterfaceInfo& info) {
  // Collected in a local first, so info changes only when all four requests have succeeded.
  InterfaceInfo read;
  if (!getAddress(name, SIOCGIFADDR, read.address) ||
      !getAddress(name, SIOCGIFNETMASK, read.netmask) ||
      !getAddress(name, SIOCGIFBRDADDR, read.broadcast))
    return false;
  ifreq record{};
  if (!interfaceRequest(name, SIOCGIFHWADDR, record)) return false;
  std::memcpy(read.hwaddr, record.ifr_hwaddr.sa_data, sizeof read.hwaddr);
  info = read;
  return true;
}

// Applies the chosen settings one at a time and stops at the first failure; those already made
// stay in force.
bool RealEnv::setInterface(const std::string& name, const InterfaceInfo& info, unsigned settings) {
  // The address must go first: Linux gives a newly set address the default netmask and broadcast
  // of its class, which would undo values set earlier.
  if ((settings & kSetAddress) && !setAddress(name, SIOCSIFADDR, info.address)) return false;
  if ((settings & kSetNetmask) && !setAddress(name, SIOCSIFNETMASK, info.netmask)) return false;
  if ((settings & kSetBroadcast) && !setAddress(name, SIOCSIFBRDADDR, info.broadcast)) return false;
  if (!(settings & kSetHwaddr)) return true;
  ifreq hw{};
  hw.ifr_hwaddr.sa_family = 1;  // ARPHRD_ETHER
  std::memcpy(hw.ifr_hwaddr.sa_data, info.hwaddr, sizeof info.hwaddr);
  return interfaceRequest(name, SIOCSIFHWADDR, hw);
}

// Leaves routes alone when the file cannot be opened, and replaces its contents otherwise.
bool RealEnv::getRoutes(std::vector<RouteEntry>& routes) {
  std::ifstream in("/proc/net/route");
  if (!in) return false;
  routes.clear();
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    RouteEntry route;
    std::string dest, gateway, flags, refcnt, use, metric, mask;
    // A line with fewer than eight columns is skipped; columns after the mask are not read.
    if (!(fields >> route.interface >> dest >> gateway >> flags >> refcnt >> use >> metric >> mask))
      continue;
    // The kernel prints the native value of network-order bytes.
    route.destination = ntohl(static_cast<uint32_t>(std::stoul(dest, nullptr, 16)));
    route.gateway = ntohl(static_cast<uint32_t>(std::stoul(gateway, nullptr, 16)));
    route.netmask = ntohl(static_cast<uint32_t>(std::stoul(mask, nullptr, 16)));
    route.flags = static_cast<unsigned>(std::stoul(flags, nullptr, 16));
    routes.push_back(route);
  }
  return true;
}

// Builds the one record that both adding and deleting use; request decides which of the two
// happens.
bool RealEnv::updateRoute(const RouteEntry& route, unsigned long request) {
  rtentry entry{};
  toSockaddr(entry.rt_dst, route.destination);
  toSockaddr(entry.rt_gateway, route.gateway);
  toSockaddr(entry.rt_genmask, route.netmask);
  entry.rt_flags = static_cast<unsigned short>(route.flags);
  entry.rt_metric = static_cast<short>(route.metric);
  entry.rt_mtu = static_cast<unsigned long>(route.mtu);
  entry.rt_window = static_cast<unsigned long>(route.window);
  entry.rt_irtt = static_cast<unsigned short>(route.irtt);
  // rt_dev is a non-const pointer, so it gets a writable copy of the name, which must live until
  // the request returns. With no name the pointer is null and the kernel picks the interface from
  // the route.
  std::string device = route.interface;
  entry.rt_dev = device.empty() ? nullptr : &device[0];
  return socketRequest(request, &entry);
}

bool RealEnv::addRoute(const RouteEntry& route) { return updateRoute(route, SIOCADDRT); }
bool RealEnv::deleteRoute(const RouteEntry& route) { return updateRoute(route, SIOCDELRT); }

}  // namespace platform
