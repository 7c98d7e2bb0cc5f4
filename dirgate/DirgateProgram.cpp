/*
 * Small helpers for program names, usage text, files and sockets that keep no state between calls.
 * Those that open something hand ownership to the caller and signal failure by a null or negative
 * result.
 */
#include "dirgate/DirgateProgram.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/UnixSocketPath.h"

namespace {

constexpr int kListenBacklog = 5;

}  // namespace

std::string programName(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  return slash ? slash + 1 : argv0;
}

void printUsage(const char* argv0, const char* moreOptions) {
  fprintf(stderr,
          "usage: %s [options] \noptions:\n  -h, --help\t\tDisplay this help message.\n"
          "  -d, --debug\t\tEnable debug logging.\n"
          "  -v, --version\t\tPrint software version and exit.\n%s\n",
          programName(argv0).c_str(), moreOptions);
}

FILE* openStream(int fd, const char* mode) {
  int copy = ::dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  // Without a stream nobody else owns the duplicate, so it is closed here.
  if (!stream) ::close(copy);
  return stream;
}

int openPrivateFile(const std::string& hostPath, int flags) {
  int fd = ::open(hostPath.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The mode passed to open applies only to a newly created file; fchmod also narrows one that
  // already existed.
  if (fd >= 0) ::fchmod(fd, 0600);
  return fd;
}

int openListeningSocket(const std::string& hostPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const std::string tempPath = hostPath + "." + std::to_string(::getpid());
  ::unlink(hostPath.c_str());
  ::unlink(tempPath.c_str());
  if (platform::bindUnixSocket(fd, tempPath) != 0 || ::listen(fd, kListenBacklog) != 0 ||
      ::rename(tempPath.c_str(), hostPath.c_str()) != 0) {
    // The cleanup calls may change errno, so the first failure's value is kept for the caller.
    const int error = errno;
    ::unlink(tempPath.c_str());
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}
