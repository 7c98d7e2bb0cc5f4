#include "platform/Env.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/RealEnv.h"
#include "platform/SimulatedEnv.h"

namespace platform {

namespace {
std::mutex installLock;
std::unique_ptr<Env> installed;
std::atomic<Env*> current{nullptr};

std::unique_ptr<Env> chooseByRoot() {
  // A program started with raised privileges (set-user-ID) takes no root
  // from whoever started it: it works on the unit itself.
  const char* root = ::secure_getenv("MATRIX_ROOT");
  if (root == nullptr || *root == '\0' || std::string(root) == "/")
    return std::make_unique<RealEnv>();
  return std::make_unique<SimulatedEnv>(root);
}
}  // namespace

Env& Env::instance() {
  Env* env = current.load(std::memory_order_acquire);
  if (env) return *env;
  std::lock_guard<std::mutex> hold(installLock);
  if (!installed) {
    installed = chooseByRoot();
    current.store(installed.get(), std::memory_order_release);
  }
  return *installed;
}

void Env::install(std::unique_ptr<Env> env) {
  std::lock_guard<std::mutex> hold(installLock);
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
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

int Env::fsync(int fd) { return ::fsync(fd); }

int Env::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int Env::fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

int Env::terminalSettings(int fd, termios& settings) { return ::tcgetattr(fd, &settings); }

int Env::applyTerminalSettings(int fd, const termios& settings) {
  return ::tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace platform
