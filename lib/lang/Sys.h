// Process-wide things: the standard streams as library streams, the
// process exit and the millisecond clock. Only static members.
//
// The streams are built before main() and live as long as the process:
//   in   application build: a BufferedInputStream of 128 bytes over a
//        FileInputStream on descriptor 0; menu build: that FileInputStream
//        itself, unbuffered (every read goes to descriptor 0);
//   out  a PrintStream with auto-flush over a BufferedOutputStream of 128
//        bytes over a FileOutputStream on descriptor 1;
//   err  the same on descriptor 2.
// Whatever out and err still buffer is written when the process exits
// (returning from main() or exit()). They are shared without a lock: code
// that uses one from several threads serialises that use itself.
#pragma once

#include <cstdint>

#include "lib/io/FileInputStream.h"
#include "lib/io/PrintStream.h"
#if CLASSLIB_APP
#include "lib/app/BufferedInputStream.h"
#endif

namespace classlib {

class Sys {
 public:
  Sys() = delete;

#if CLASSLIB_APP
  static BufferedInputStream* const in;
#else
  static FileInputStream* const in;
#endif
  static PrintStream* const out;
  static PrintStream* const err;

  // Ends the process with status 0; exit handlers and static destructors
  // run.
  [[noreturn]] static void exit();
  // Milliseconds of the monotonic clock in unit time (platform::Env), kept
  // in 32 bits: it wraps every 2^32 ms, so differences are taken in
  // unsigned 32-bit arithmetic. Any thread may call it.
  static uint32_t currentTimeMillis();
};

}  // namespace classlib
