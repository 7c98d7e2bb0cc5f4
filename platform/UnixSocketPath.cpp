/*
 * Runs bind or connect through withAddress(), which passes on the path itself when it fits and
 * otherwise a short path through an open descriptor of its folder. The descriptor has to stay open
 * until the call returns, since the short path names it.
 */
#include "platform/UnixSocketPath.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool fill(sockaddr_un& address, const std::string& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well, hence >= and the size + 1 below.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

template <typename Call>
int withAddress(const std::string& path, Call call) {
  sockaddr_un address;
  if (fill(address, path)) return call(address);
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;
  // The slash is kept: with descriptor 5, "/deep/folder/sock" becomes "/proc/self/fd/5/sock". A
  // very long last name can still be too long.
  const std::string shortPath = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
  int result = -1;
  if (fill(address, shortPath))
    result = call(address);
  else
    errno = ENAMETOOLONG;
  // close() may change errno, and callers need the one from the call.
  const int error = errno;
  ::close(dirFd);
  errno = error;
  return result;
}

}  // namespace

int bindUnixSocket(int fd, const std::string& path) {
  return withAddress(path, [fd](const sockaddr_un& a) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  });
}

int connectUnixSocket(int fd, const std::string& path) {
  return withAddress(path, [fd](const sockaddr_un& a) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
  });
}

}  // namespace platform
