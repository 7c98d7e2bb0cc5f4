/*
 * Opens a file for writing, or takes over an open descriptor, and sends each write straight to
 * platform::Env. The constructors for a file or path go through open(), which sets descriptor_
 * only on success. A single byte is written by way of the buffer form. close() flushes, clears the
 * descriptor and then closes it, while the destructor only flushes standard output and standard
 * error.
 */
#include "lib/io/FileOutputStream.h"

#include <fcntl.h>

#include <cerrno>

#include "lib/lang/Exception.h"
#include "platform/Env.h"

namespace classlib {
namespace {
// The owner may read and write, the group may read; the process's umask can only take bits away.
constexpr mode_t kNewFileMode = 0640;
}  // namespace

#if CLASSLIB_APP
FileOutputStream::FileOutputStream(const File& file, bool append) {
  // O_APPEND keeps the content and puts each write at the end; O_TRUNC empties an existing file at
  // the open.
  open(file, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), "FileOutputStream::init");
}

FileOutputStream::FileOutputStream(const String& path, bool append)
    : FileOutputStream(File(path), append) {}
#else
FileOutputStream::FileOutputStream(const File& file) {
  open(file, O_WRONLY | O_CREAT | O_TRUNC, "FileOutputStream::open");
}

FileOutputStream::FileOutputStream(const String& path) : FileOutputStream(File(path)) {}
#endif

FileOutputStream::FileOutputStream(const FileDescriptor& descriptor) : descriptor_(descriptor) {
  if (!descriptor.valid()) throw new IoException("FileOutputStream::<init>(FileDescriptor )");
}

FileOutputStream::~FileOutputStream() {
  if (!descriptor_.valid()) return;
  try {
    if (descriptor_.equals(&FileDescriptor::standardOutput) ||
        descriptor_.equals(&FileDescriptor::standardError)) {
      flush();
    } else {
      close();
    }
  } catch (IoException* e) {
    delete e;
  }
}

void FileOutputStream::open(const File& file, int flags, const char* operation) {
  // Always with a mode: a file created between a check and the open would
  // otherwise get whatever mode bits happen to be passed.
  const int fd =
      platform::env().open(file.getPath().toCharArray().get(), flags | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    if (errno == EACCES) throw new SecurityException(operation);
    throw new IoException(operation);
  }
  descriptor_.setNativeHandle(fd);
}

void FileOutputStream::write(const uint8_t* buffer, int length) {
  if (!descriptor_.valid()) throw new IoException("FileOutputStream::write");
  const size_t count = length > 0 ? static_cast<size_t>(length) : 0;
  const ssize_t written = platform::env().write(descriptor_.getNativeHandle(), buffer, count);
  // A short write counts as failure, though its bytes stay written. A negative length fails too:
  // for -3 the system is given 0 and returns 0, which differs from -3.
  if (written != length) {
    throw new IoException("FileOutputStream::write");
  }
}

void FileOutputStream::write(int byte) {
  // The low eight bits are kept, so 0x141 writes the byte 0x41.
  const uint8_t low = static_cast<uint8_t>(byte);
  write(&low, 1);
}

void FileOutputStream::close() {
  if (!descriptor_.valid()) return;
  try {
    // A failed flush is dropped, so that the descriptor is closed all the same.
    flush();
  } catch (IoException* e) {
    delete e;
  }
  const int fd = descriptor_.getNativeHandle();
  descriptor_ = FileDescriptor();
  if (platform::env().close(fd) != 0) throw new IoException("FileOutputStream::close");
}

}  // namespace classlib
