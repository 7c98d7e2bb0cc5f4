#include "lib/lang/Sys.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "lib/io/BufferedOutputStream.h"
#include "lib/io/FileOutputStream.h"
#include "lib/lang/Exception.h"
#include "platform/Env.h"

namespace classlib {

// Defined here, before the streams built on them; constant-initialised, so
// they exist before any static object of the program is built.
const FileDescriptor FileDescriptor::standardInput(0);
const FileDescriptor FileDescriptor::standardOutput(1);
const FileDescriptor FileDescriptor::standardError(2);

namespace {

constexpr int kStandardBufferSize = 128;

void flushStandardOutputs();

// The buffer under out and err. Its first write arranges the flush at exit:
// arranged then (in main(), typically), the flush runs before the static
// objects it writes through (platform::Env) are destroyed.
class ExitFlushedBuffer : public BufferedOutputStream {
 public:
  explicit ExitFlushedBuffer(OutputStream* target)
      : BufferedOutputStream(target, kStandardBufferSize) {}

  void write(const uint8_t* buffer, int length) override {
    arrangeExitFlush();
    BufferedOutputStream::write(buffer, length);
  }
  void write(int byte) override {
    arrangeExitFlush();
    BufferedOutputStream::write(byte);
  }

 private:
  static void arrangeExitFlush() {
    static std::once_flag arranged;
    std::call_once(arranged, [] { std::atexit(flushStandardOutputs); });
  }
};

// A print stream over the standard output or error descriptor.
struct StandardOutput {
  explicit StandardOutput(const FileDescriptor& descriptor)
      : file(descriptor), buffer(&file), print(&buffer, true) {}

  FileOutputStream file;
  ExitFlushedBuffer buffer;
  PrintStream print;
};

// Every stream of the process; built once, never destroyed, so that exit
// handlers and static destructors may still print.
struct StandardStreams {
  StandardStreams()
      : inFile(FileDescriptor::standardInput),
#if CLASSLIB_APP
        in(&inFile, kStandardBufferSize),
#endif
        out(FileDescriptor::standardOutput),
        err(FileDescriptor::standardError) {
  }

  FileInputStream inFile;
#if CLASSLIB_APP
  BufferedInputStream in;
#endif
  StandardOutput out;
  StandardOutput err;
};

StandardStreams* const standardStreams = new StandardStreams();

void flushStandardQuietly(PrintStream& stream) {
  try {
    stream.flush();
  } catch (IoException* e) {
    delete e;
  }
}

void flushStandardOutputs() {
  flushStandardQuietly(standardStreams->out.print);
  flushStandardQuietly(standardStreams->err.print);
}

}  // namespace

#if CLASSLIB_APP
BufferedInputStream* const Sys::in = &standardStreams->in;
#else
FileInputStream* const Sys::in = &standardStreams->inFile;
#endif
PrintStream* const Sys::out = &standardStreams->out.print;
PrintStream* const Sys::err = &standardStreams->err.print;

void Sys::exit() { std::exit(0); }

uint32_t Sys::currentTimeMillis() { return static_cast<uint32_t>(platform::env().nowMs()); }

}  // namespace classlib
