// Writes a file, or an open descriptor, through platform::Env without a
// buffer: every write is one system call that must write everything.
//
// A stream from a File (or a path) creates the file with mode 0640 (less
// the umask) or truncates it, keeping the permissions it has; in the
// application build it may instead append. The descriptor is
// close-on-exec. A stream takes over closing its descriptor: close()
// closes it, and so does the destructor (failures unreported), except that
// standard output and error are only flushed and stay open.
//
// Failures throw: SecurityException "FileOutputStream::open" when the
// system refuses permission, else IoException "FileOutputStream::open"
// (both "FileOutputStream::init" in the application build); IoException
// "FileOutputStream::<init>(FileDescriptor )" for an invalid descriptor,
// "FileOutputStream::write" for a closed stream or a failed or short write
// (the stream stays open), "FileOutputStream::close". Nothing is retried.
#pragma once

#include "lib/io/File.h"
#include "lib/io/FileDescriptor.h"
#include "lib/io/OutputStream.h"

namespace classlib {

class FileOutputStream : public Object, public OutputStream {
 public:
#if CLASSLIB_APP
  // Appends to the file when `append`, else truncates it.
  explicit FileOutputStream(const File& file, bool append = false);
  explicit FileOutputStream(const String& path, bool append = false);
#else
  explicit FileOutputStream(const File& file);
  explicit FileOutputStream(const String& path);
#endif
  // Takes over closing `descriptor`, which must be valid.
  explicit FileOutputStream(const FileDescriptor& descriptor);
  FileOutputStream(const FileOutputStream&) = delete;
  FileOutputStream& operator=(const FileOutputStream&) = delete;
  ~FileOutputStream() override;

  // Flushes, then closes the descriptor once; later calls do nothing. The
  // descriptor is given up also when the system reports a failure (it is
  // released then all the same), so it is never closed twice.
  void close() override;
  // Nothing to do: there is no buffer.
  void flush() override {}
  void write(const uint8_t* buffer, int length) override;
  void write(int byte) override;

 private:
  void open(const File& file, int flags, const char* operation);

  FileDescriptor descriptor_;
};

}  // namespace classlib
