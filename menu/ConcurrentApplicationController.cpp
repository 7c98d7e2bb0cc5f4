#include "menu/ConcurrentApplicationController.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "lib/lang/Exception.h"
#include "platform/Env.h"

using classlib::File;
using classlib::IoException;
using classlib::SecurityException;
using classlib::String;

namespace {

const char kRunFolder[] = "/var/run";
const char kPidSuffix[] = ".pid";
constexpr mode_t kPidFileMode = 0640;
// A pid file replaced between opening and locking it is opened again; only
// instances starting together can do that.
constexpr int kOpenTries = 5;

// What checkOut() releases; the path is on this machine (resolved by the
// platform at check-in) so that a signal handler can use it as it is.
std::string heldPath;
volatile sig_atomic_t heldDescriptor = -1;

std::string unitPathOf(const File& file) { return file.getPath().toCharArray().get(); }

[[noreturn]] void fail(const char* operation) {
  const String message = String("ConcurrentApplicationController::") + operation;
  if (errno == EACCES || errno == EPERM) throw new SecurityException(message);
  throw new IoException(message);
}

// A descriptor closed when it goes out of scope, keeping errno.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ < 0) return;
    const int error = errno;
    platform::env().close(fd_);
    errno = error;
  }

  int fd() const { return fd_; }
  // Keeps the descriptor open; the caller takes it over.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool namesFile(const std::string& path, int fd) {
  struct stat opened {};
  struct stat named {};
  platform::Env& env = platform::env();
  return env.fstat(fd, opened) == 0 && env.stat(path, named) == 0 && sameFile(opened, named);
}

void hold(int fd, const std::string& machinePath) {
  static const bool releasedAtExit = std::atexit(ConcurrentApplicationController::checkOut) == 0;
  (void)releasedAtExit;
  heldPath = machinePath;
  heldDescriptor = fd;
}

}  // namespace

void ConcurrentApplicationController::checkIn(const String& name) {
  const File pidFile = getPidFile(File(name));
  const std::string path = unitPathOf(pidFile);
  platform::Env& env = platform::env();
  for (int tries = 0; tries < kOpenTries; ++tries) {
    // Created empty when missing: its lock decides between instances
    // starting together, and the rename in writePid() replaces it.
    const OpenFile current(env.open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPidFileMode));
    if (current.fd() < 0) fail("checkIn: open");
    if (env.flock(current.fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw new SecurityException("ConcurrentApplicationController::checkIn");
      fail("checkIn: flock");
    }
    if (!namesFile(path, current.fd())) continue;  // replaced before we locked it
    hold(writePid(pidFile), env.path(path));
    return;
  }
  throw new IoException("ConcurrentApplicationController::checkIn: pid file keeps changing");
}

void ConcurrentApplicationController::checkOut() {
  const int fd = heldDescriptor;
  if (fd < 0) return;
  removeHeldFile();
  heldDescriptor = -1;
  platform::env().close(fd);
}

void ConcurrentApplicationController::checkOutFromSignalHandler() {
  if (heldDescriptor >= 0) removeHeldFile();
}

File ConcurrentApplicationController::getPidFile(const File& program) {
  return File(kRunFolder, program.getName() + kPidSuffix);
}

void ConcurrentApplicationController::removeHeldFile() {
  // Plain system calls on the resolved path: signal handlers come here.
  struct stat held {};
  struct stat named {};
  if (::fstat(heldDescriptor, &held) == 0 && ::stat(heldPath.c_str(), &named) == 0 &&
      sameFile(held, named))
    ::unlink(heldPath.c_str());
}

int ConcurrentApplicationController::writePid(const File& pidFile) {
  const std::string path = unitPathOf(pidFile);
  const std::string temporary = path + "." + std::to_string(::getpid());
  platform::Env& env = platform::env();
  OpenFile file(
      env.open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kPidFileMode));
  if (file.fd() < 0) fail("writePid: open");
  const auto abandon = [&](const char* operation) {
    const int error = errno;
    env.unlink(temporary);
    errno = error;
    fail(operation);
  };
  if (env.flock(file.fd(), LOCK_EX | LOCK_NB) != 0) abandon("writePid: flock");
  const std::string text = std::to_string(::getpid()) + "\n";
  errno = EIO;  // what a short write counts as
  if (env.write(file.fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    abandon("writePid: write");
  if (env.rename(temporary, path) != 0) abandon("writePid: rename");
  return file.release();
}
