/*
 * Opens a regular file or takes over an open descriptor, and counts down the bytes as they are
 * read. init() stores the descriptor, the length and the cleared streamMode_ only once all its
 * checks have passed. The descriptor constructor leaves the count and the mode at their defaults,
 * so atKnownEnd() stays false for such a stream. Both reads ask atKnownEnd() first and report what
 * they got to consumed().
 */
#include "lib/io/FileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "lib/lang/Exception.h"
#include "platform/Env.h"

namespace classlib {

FileInputStream::FileInputStream(const File& file) { init(file); }

FileInputStream::FileInputStream(const String& path) { init(File(path)); }

FileInputStream::FileInputStream(const FileDescriptor& descriptor) : descriptor_(descriptor) {
  if (!descriptor.valid()) throw new IoException("FileInputStream::<init>(FileDescriptor)");
}

FileInputStream::~FileInputStream() {
  if (!descriptor_.valid() || descriptor_.equals(&FileDescriptor::standardInput)) return;
  try {
    // An exception leaving a destructor would end the process, so the failure is dropped here; it
    // was thrown as a pointer and must be deleted.
    close();
  } catch (IoException* e) {
    delete e;
  }
}

void FileInputStream::init(const File& file) {
  platform::Env& env = platform::env();
  // Non-blocking, so a FIFO in the file's place cannot stall the open.
  const int fd = env.open(file.getPath().toCharArray().get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES) throw new SecurityException("FileInputStream::init: open");
    throw new IoException("FileInputStream::init: open");
  }
  const char* failure = nullptr;
  struct stat info {};
  if (env.fstat(fd, info) != 0) {
    failure = "FileInputStream::init: fstat";
  } else if (!S_ISREG(info.st_mode)) {
    failure = "FileInputStream::init: not a regular file";
  } else {
    const int flags = env.fcntl(fd, F_GETFL, 0);
    if (flags == -1 || env.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      failure = "FileInputStream::init: fcntl";
    }
  }
  if (failure != nullptr) {
    // descriptor_ is not set yet and a failed constructor runs no destructor, so nothing else
    // would close fd.
    env.close(fd);
    throw new IoException(failure);
  }
  descriptor_.setNativeHandle(fd);
  remaining_ = static_cast<int>(info.st_size);
  streamMode_ = false;
}

void FileInputStream::consumed(int count) {
  // A descriptor stream counts down without end: stop at the int limit.
  remaining_ = remaining_ >= INT_MIN + count ? remaining_ - count : INT_MIN;
}

int FileInputStream::read() {
  if (atKnownEnd()) return -1;
  uint8_t byte = 0;
  // The end of input gives 0, which is not 1 either, and so throws like an error.
  if (platform::env().read(descriptor_.getNativeHandle(), &byte, 1) != 1) {
    throw new IoException("FileInputStream::read");
  }
  consumed(1);
  return byte;
}

int FileInputStream::read(uint8_t* buffer, int length) {
  if (atKnownEnd()) return -1;
  const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
  const ssize_t count = platform::env().read(descriptor_.getNativeHandle(), buffer, wanted);
  if (count < 0) throw new IoException("FileInputStream::read");
  consumed(static_cast<int>(count));
  return static_cast<int>(count);
}

void FileInputStream::close() {
  if (!descriptor_.valid()) return;
  const int fd = descriptor_.getNativeHandle();
  // Cleared before the system call, so a throw below leaves the stream already closed.
  descriptor_ = FileDescriptor();
  if (platform::env().close(fd) != 0) throw new IoException("FileInputStream::close");
}

}  // namespace classlib
