// The console's terminal settings (descriptor 0), read once per process.
// The first menu built saves them; every later menu, every switch of the
// echo back on and every end of the program (normal, by an exception or by
// a signal) goes back to that one record, so a setting left changed by a
// dialogue never becomes the one restored.
//
// Single-threaded use, except restore(), which a signal handler may call.
#pragma once

#include <termios.h>

class ConsoleTerminal {
 public:
  ConsoleTerminal() = delete;

  // The settings as first read; false (errno set) while they cannot be read
  // (descriptor 0 is no terminal).
  static bool save(termios& settings);
  // Applies `settings` to descriptor 0 at once; false (errno set) on failure.
  static bool apply(const termios& settings);
  // Applies the saved settings again; nothing when none were saved.
  // Async-signal-safe.
  static void restore();
};
