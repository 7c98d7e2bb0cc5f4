/*
 * Keeps one process-wide record of the console's terminal settings, filled by the first successful
 * reading and copied out or applied again from then on.
 */
#include "menu/ConsoleTerminal.h"

#include <csignal>

#include "platform/Env.h"

namespace {
constexpr int kConsole = 0;

termios savedSettings;
// Set once savedSettings holds the first reading; read by signal handlers.
volatile sig_atomic_t saved = 0;
}  // namespace

bool ConsoleTerminal::save(termios& settings) {
  // A failed reading leaves the flag clear, so the next call tries again.
  if (!saved) {
    if (platform::env().terminalSettings(kConsole, savedSettings) != 0) return false;
    saved = 1;
  }
  settings = savedSettings;
  return true;
}

bool ConsoleTerminal::apply(const termios& settings) {
  return platform::env().applyTerminalSettings(kConsole, settings) == 0;
}

void ConsoleTerminal::restore() {
  if (saved) apply(savedSettings);
}
