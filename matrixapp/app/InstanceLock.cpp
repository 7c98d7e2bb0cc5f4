#include "matrixapp/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Env.h"

std::string InstanceLock::take() {
  platform::Env& env = platform::env();
  // Never truncated on open: until we hold the lock the file is the
  // running instance's.
  const int fd = env.open(kPidFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0 && env.flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (writePid(fd)) return "";  // the descriptor stays open: it holds the lock
  } else if (fd >= 0 && errno == EWOULDBLOCK) {
    const long holder = readPid(fd);
    env.close(fd);
    return "matrixapp: the unit folder " + env.root() +
           " is already in use by another matrixapp (pid " + std::to_string(holder) + ")";
  }
  const std::string error = std::strerror(errno);
  if (fd >= 0) env.close(fd);
  return std::string("matrixapp: ") + env.path(kPidFile) + ": " + error;
}

long InstanceLock::readPid(int fd) {
  char text[24] = {};
  platform::Env& env = platform::env();
  if (env.lseek(fd, 0, SEEK_SET) != 0 || env.read(fd, text, sizeof text - 1) <= 0) return 0;
  long pid = 0;
  for (const char* p = text; *p >= '0' && *p <= '9' && pid < 0x3FFFFFFF; ++p)
    pid = pid * 10 + (*p - '0');
  return pid;
}

bool InstanceLock::writePid(int fd) {
  // Blanks after the pid cover a longer one left by an earlier run; readers
  // stop at the first character that is no digit.
  std::string text = std::to_string(::getpid()) + "\n";
  text.resize(12, ' ');
  platform::Env& env = platform::env();
  return env.lseek(fd, 0, SEEK_SET) == 0 &&
         env.write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}
