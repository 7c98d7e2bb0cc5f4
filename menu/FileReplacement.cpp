#include "menu/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/Env.h"

using classlib::String;

namespace {

constexpr mode_t kNewFileMode = 0640;
constexpr mode_t kPermissionBits = 07777;
constexpr int kMostLinks = 8;

std::string textOf(const String& text) {
  std::string bytes(static_cast<size_t>(text.length()), '\0');
  if (!bytes.empty()) text.getChars(0, text.length(), &bytes[0], 0);
  return bytes;
}

bool writeAll(platform::Env& env, int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = env.write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) {
      if (count == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(count);
  }
  return true;
}

// The file `path` stands for: symbolic links followed, so that the file they
// point to (an account file kept on persistent storage) is the one
// replaced, not the link. False (errno set) for a link that cannot be read
// or a loop.
bool followLinks(platform::Env& env, std::string& path) {
  for (int hop = 0; hop < kMostLinks; ++hop) {
    std::string target;
    if (env.readLink(path, target) != 0) return errno == EINVAL || errno == ENOENT;
    if (target.empty() || target[0] != '/') target.insert(0, path.substr(0, path.rfind('/') + 1));
    path = target;
  }
  errno = ELOOP;
  return false;
}

// Owner first: changing it may clear set-user-ID bits the mode then restores.
bool takeOwnerAndMode(platform::Env& env, int fd, const struct stat& old) {
  return env.fchown(fd, old.st_uid, old.st_gid) == 0 &&
         env.fchmod(fd, old.st_mode & kPermissionBits) == 0;
}

}  // namespace

bool FileReplacement::replace(const String& unitPath, const String& content) {
  platform::Env& env = platform::env();
  std::string path = textOf(unitPath);
  if (!followLinks(env, path)) return false;
  struct stat old {};
  const bool hadOld = env.stat(path, old) == 0;
  if (!hadOld && errno != ENOENT) return false;

  const std::string temporary = path + "+";
  const int fd =
      env.open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return false;
  const bool written = writeAll(env, fd, textOf(content)) &&
                       (!hadOld || takeOwnerAndMode(env, fd, old)) && env.fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = env.close(fd) == 0;
  if (written && closed && env.rename(temporary, path) == 0) return true;
  const int error = written ? errno : writeError;
  env.unlink(temporary);
  errno = error;
  return false;
}
