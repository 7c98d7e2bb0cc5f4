/*
 * Takes a process id from the pid file and sends SIGTERM to that process, provided the id is above
 * 1 and the process has the daemon's name.
 */
#include "matrixapp/login/DirectoryDaemon.h"

#include <fcntl.h>
#include <signal.h>

#include "platform/Env.h"

pid_t DirectoryDaemon::readPidFile() {
  platform::Env& env = platform::env();
  const int fd = env.open(kPidFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[16] = {};
  // The last byte stays zero, so the digit loop below ends inside the buffer.
  const ssize_t got = env.read(fd, text, sizeof text - 1);
  env.close(fd);
  if (got <= 0 || text[0] < '0' || text[0] > '9') return -1;
  long pid = 0;
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    pid = pid * 10 + (*p - '0');
    if (pid > 0x3FFFFFFF) return -1;
  }
  return static_cast<pid_t>(pid);
}

bool DirectoryDaemon::stop() {
  const pid_t pid = readPidFile();
  return pid > 1 && platform::env().signalProcess(pid, kName, SIGTERM) == 0;
}
