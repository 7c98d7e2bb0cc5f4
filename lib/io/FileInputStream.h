// Reads a named file, or an open descriptor, through platform::Env.
//
// A file stream (from a File or a path) knows the file's length at open
// time: available() counts the bytes left of it and reads end (-1, without
// a system call) once it is used up, even when the file has grown since. A
// descriptor stream has no known length: available() starts at -1 and falls
// by every byte read, a multi-byte read at the end of input returns 0 and a
// one-byte read there throws.
//
// Opening refuses anything but a regular file, and never blocks on a FIFO:
// the file is opened non-blocking, checked, then set blocking again. The
// descriptor is close-on-exec. A stream takes over closing its descriptor:
// close() closes it, and so does the destructor (failures unreported)
// unless it is standard input.
//
// Failures throw: SecurityException "FileInputStream::init: open" when the
// system refuses permission, IoException "FileInputStream::init: open",
// "...: fstat", "...: not a regular file" or "...: fcntl" otherwise (a failed
// constructor leaves nothing open), IoException
// "FileInputStream::<init>(FileDescriptor)" for an invalid descriptor,
// "FileInputStream::read" and "FileInputStream::close". Nothing is retried.
#pragma once

#include "lib/io/File.h"
#include "lib/io/FileDescriptor.h"
#include "lib/io/InputStream.h"

namespace classlib {

class FileInputStream : public Object, public InputStream {
 public:
  explicit FileInputStream(const File& file);
  explicit FileInputStream(const String& path);
  // Takes over closing `descriptor`, which must be valid.
  explicit FileInputStream(const FileDescriptor& descriptor);
  FileInputStream(const FileInputStream&) = delete;
  FileInputStream& operator=(const FileInputStream&) = delete;
  ~FileInputStream() override;

  int available() override { return remaining_; }
  // Closes the descriptor once; later calls do nothing. The descriptor is
  // given up also when the system reports a failure (it is released then
  // all the same), so it is never closed twice.
  void close() override;
  int read() override;
  int read(uint8_t* buffer, int length) override;

 private:
  void init(const File& file);
  bool atKnownEnd() const { return remaining_ < 1 && !streamMode_; }
  void consumed(int count);

  FileDescriptor descriptor_;
  int remaining_ = -1;
  bool streamMode_ = true;
};

}  // namespace classlib
