/*
 * Holds the process-wide environment and the default bodies of the calls that work alike on a real
 * and a simulated unit. The first use of Env::instance reads MATRIX_ROOT and builds one or the
 * other, and install swaps it under the same lock. The remaining functions go straight to the
 * system and leave errno as it set it. Socket addresses are converted to network byte order on the
 * way in and back to host order on the way out.
 */
#include "platform/Env.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/RealEnv.h"
#include "platform/ScaledClock.h"
#include "platform/SimulatedEnv.h"
#include "platform/UnitFolder.h"

namespace platform {

namespace {
std::mutex installLock;
std::unique_ptr<Env> installed;
// A copy of the pointer that `installed` owns, so that instance() needs no lock once an
// environment exists. It is written only with installLock held.
std::atomic<Env*> current{nullptr};

sockaddr_in toSocketAddress(const SocketAddress& address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(address.port);
  in.sin_addr.s_addr = htonl(address.address);
  return in;
}

SocketAddress fromSocketAddress(const sockaddr_in& in) {
  return SocketAddress{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

std::unique_ptr<Env> chooseByRoot() {
  // A program started with raised privileges (set-user-ID) takes no root
  // from whoever started it: it works on the unit itself.
  const char* root = ::secure_getenv("MATRIX_ROOT");
  // An unset variable, an empty one and "/" all mean the real unit. The null test must come first,
  // because the others read the string.
  if (root == nullptr || *root == '\0' || std::string(root) == "/")
    return std::make_unique<RealEnv>();
  // A program cannot run on a unit that lacks its devices or pipes.
  std::string failed;
  if (!UnitFolder::prepare(root, &failed)) {
    std::fprintf(stderr, "cannot make the simulated unit: %s: %s\n", failed.c_str(),
                 std::strerror(errno));
    // _exit runs no exit handlers and flushes no streams, so the message is flushed by hand.
    std::fflush(stderr);
    ::_exit(1);
  }
  return std::make_unique<SimulatedEnv>(root);
}
}  // namespace

Env& Env::instance() {
  // Acquire pairs with the release stores below: a thread that sees the pointer also sees the
  // finished object behind it.
  Env* env = current.load(std::memory_order_acquire);
  if (env) return *env;
  std::lock_guard<std::mutex> hold(installLock);
  // Another thread may have built the environment while this one waited for the lock, so the check
  // is repeated here.
  if (!installed) {
    installed = chooseByRoot();
    current.store(installed.get(), std::memory_order_release);
  }
  return *installed;
}

void Env::install(std::unique_ptr<Env> env) {
  std::lock_guard<std::mutex> hold(installLock);
  // The new pointer is published before the assignment below destroys the old environment, so
  // later callers of instance() cannot pick up a dead one.
  current.store(env.get(), std::memory_order_release);
  installed = std::move(env);
}

long Env::setting(const std::string&, long fallback) const { return fallback; }

const char* Env::readdir(DIR* dir) {
  const struct dirent64* entry = ::readdir64(dir);
  return entry ? entry->d_name : nullptr;
}

int Env::closedir(DIR* dir) { return ::closedir(dir); }

int Env::flock(int fd, int operation) { return ::flock(fd, operation); }

int Env::setHostName(const std::string& name) { return ::sethostname(name.data(), name.size()); }

std::string Env::terminalName(int fd) {
  const char* name = ::ttyname(fd);
  return name ? name : "";
}

std::string Env::kernelRelease() {
  utsname system{};
  return ::uname(&system) == 0 ? system.release : "";
}

int Env::signalProcess(pid_t pid, const std::string& name, int signal) {
  // To kill, 0 and negative numbers mean groups of processes, and 1 is init, so none of them gets
  // through. The comm file ends in a newline, hence the one added to the name. The kernel keeps at
  // most 15 characters there, so a longer `name` never matches.
  if (pid <= 1 || processFile(pid, "comm") != name + "\n") {
    errno = ESRCH;
    return -1;
  }
  return ::kill(pid, signal);
}

std::string Env::processFile(pid_t pid, const char* file) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char chunk[512];
  // Files in /proc report no useful size, so they are read in pieces until the end or an error.
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

int Env::readLink(const std::string& unitPath, std::string& target) {
  const std::string file = path(unitPath);
  if (file.empty()) return -1;
  char buffer[PATH_MAX];
  const ssize_t count = ::readlink(file.c_str(), buffer, sizeof buffer);
  if (count < 0) return -1;
  // readlink cuts a long target without saying so and adds no terminator. A completely filled
  // buffer may therefore hold only part of the target and is refused.
  if (static_cast<size_t>(count) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  target.assign(buffer, static_cast<size_t>(count));
  return 0;
}

int Env::fsync(int fd) { return ::fsync(fd); }

int Env::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int Env::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int Env::terminalSettings(int fd, termios& settings) { return ::tcgetattr(fd, &settings); }

int Env::applyTerminalSettings(int fd, const termios& settings) {
  return ::tcsetattr(fd, TCSANOW, &settings);
}

int Env::protocolNumber(const std::string& name) {
  protoent entry{};
  protoent* found = nullptr;
  char buffer[1024];
  // An unknown name can come back as success with a null result, so both are tested.
  if (::getprotobyname_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
    return -1;
  return found->p_proto;
}

int Env::datagramSocket(int protocol) {
  return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
}

int Env::bindSocket(int fd, const SocketAddress& local) {
  const sockaddr_in in = toSocketAddress(local);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

int Env::connectSocket(int fd, const SocketAddress& remote) {
  const sockaddr_in in = toSocketAddress(remote);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

int Env::socketName(int fd, SocketAddress& local) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) return -1;
  local = fromSocketAddress(in);
  return 0;
}

ssize_t Env::sendDatagram(int fd, const void* data, size_t count, const SocketAddress* to) {
  if (!to) return ::send(fd, data, count, MSG_NOSIGNAL);
  const sockaddr_in in = toSocketAddress(*to);
  return ::sendto(fd, data, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

ssize_t Env::receiveDatagram(int fd, void* data, size_t room, SocketAddress* from) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  const ssize_t count = ::recvfrom(fd, data, room, 0, reinterpret_cast<sockaddr*>(&in), &length);
  // `from` is written only when a datagram arrived; on failure it keeps its old value.
  if (count >= 0 && from) *from = fromSocketAddress(in);
  return count;
}

int Env::waitReadable(int fd, uint64_t unitMs) {
  // The end is fixed once, before the loop. A signal 40 ms into a real wait of 100 ms leaves 60
  // ms, whereas restarting the full wait could go on for ever under steady signals.
  const uint64_t deadline = ScaledClock::realNowMicros() + realMicros(unitMs);
  for (;;) {
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, ScaledClock::millisUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // poll also reports errors and hang-ups that were not asked for, so 1 can mean that the next
    // read will fail or find the end.
    return ready;
  }
}

}  // namespace platform
