/*
 * Reads a process id from a file, checks the process's name under /proc and only then signals it.
 * signalDaemon chains these steps: a failed read gives -1, which processHasName turns down, so it
 * needs no test of its own. Buffers are on the stack and numbers are converted by hand, since
 * stdio and the allocator are not allowed in a signal handler.
 */
#include "dirgate/DaemonProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* const kDaemonName = "dirgated";

namespace {

// Reads up to size-1 bytes of the file and terminates them; false when the
// file cannot be opened or read.
bool readSmallFile(const char* path, char* buf, size_t size) {
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO without a writer.
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::read(fd, buf, size - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return false;
  buf[n] = '\0';
  return true;
}

// "/proc/<pid>/comm" without the allocator.
void commPath(pid_t pid, char* out) {
  char digits[16];
  int count = 0;
  // Digits come out lowest first, 407 as 7, 0, 4, and are copied backwards below.
  for (unsigned long v = static_cast<unsigned long>(pid); count == 0 || v != 0; v /= 10)
    digits[count++] = static_cast<char>('0' + v % 10);
  char* p = out;
  for (const char* s = "/proc/"; *s; ++s) *p++ = *s;
  while (count > 0) *p++ = digits[--count];
  for (const char* s = "/comm"; *s; ++s) *p++ = *s;
  *p = '\0';
}

}  // namespace

pid_t readPidFile(const char* hostPath) {
  char text[32];
  if (!readSmallFile(hostPath, text, sizeof text)) return -1;
  long pid = 0;
  const char* p = text;
  if (*p < '0' || *p > '9') return -1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    pid = pid * 10 + (*p - '0');
    if (pid > 0x3FFFFFFF) return -1;
  }
  return static_cast<pid_t>(pid);
}

bool processHasName(pid_t pid, const char* name) {
  // To kill(), 0 and -1 mean whole groups of processes, and 1 is init.
  if (pid <= 1) return false;
  char path[48];
  commPath(pid, path);
  char comm[64];
  if (!readSmallFile(path, comm, sizeof comm)) return false;
  size_t len = std::strlen(comm);
  // The kernel ends comm with a newline, which would spoil the comparison.
  if (len > 0 && comm[len - 1] == '\n') comm[len - 1] = '\0';
  return std::strcmp(comm, name) == 0;
}

pid_t signalDaemon(const char* pidHostPath, int sig) {
  pid_t pid = readPidFile(pidHostPath);
  if (!processHasName(pid, kDaemonName)) return -1;
  return ::kill(pid, sig) == 0 ? pid : -1;
}
