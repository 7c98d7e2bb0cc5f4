/*
 * Opens and deletes files in one folder through platform::Env, after isUsable() has checked that
 * the folder itself is a directory and not a link. Links are recognised by opening with O_NOFOLLOW
 * and finding ELOOP in errno, and fileExists() is openFile() with the descriptor closed again.
 */
#include "matrixapp/update/UploadFolder.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

void UploadFolder::clear() const {
  if (!isUsable()) return;
  platform::Env& env = platform::env();
  DIR* dir = env.opendir(path_);
  if (!dir) return;
  std::vector<std::string> doomed;
  while (const char* name = env.readdir(dir)) {
    const std::string entry = path_ + "/" + name;
    struct stat info {};
    // A link goes whatever it points to (a folder, nothing); unlink takes
    // the link, never its target.
    if (isLink(entry) || (env.stat(entry, info) == 0 && S_ISREG(info.st_mode)))
      doomed.push_back(entry);
  }
  // Names are gathered first and deleted after the listing is closed, so deleting cannot disturb
  // readdir. The entries . and .. are directories and are not gathered.
  env.closedir(dir);
  for (const std::string& entry : doomed) env.unlink(entry);
}

bool UploadFolder::isLink(const std::string& entry) {
  platform::Env& env = platform::env();
  const int fd = env.open(entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    env.close(fd);
    return false;
  }
  return errno == ELOOP;
}

int UploadFolder::openFile(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    errno = EACCES;
    return -1;
  }
  if (!isUsable()) return -1;
  platform::Env& env = platform::env();
  const int fd = env.open(path_ + "/" + name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (env.fstat(fd, info) != 0 || !S_ISREG(info.st_mode)) {
    env.close(fd);
    // Set after close(), which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  const int flags = env.fcntl(fd, F_GETFL, 0);
  // O_NONBLOCK was needed only so that opening a FIFO returns at once; the caller gets a
  // descriptor with blocking reads.
  if (flags >= 0) env.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool UploadFolder::fileExists(const std::string& name) const {
  const int fd = openFile(name);
  if (fd < 0) return false;
  platform::env().close(fd);
  return true;
}

bool UploadFolder::isUsable() const {
  platform::Env& env = platform::env();
  const int fd = env.open(path_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      DIAG_IF(CRITICAL_ERRORS) << "UploadFolder - " << path_ << " is a link, not used";
    return false;
  }
  env.close(fd);
  return true;
}
