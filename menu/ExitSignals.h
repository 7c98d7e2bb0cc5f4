// The signals that end a console session from outside: SIGINT, SIGQUIT,
// SIGTERM and SIGHUP. Each puts the console's saved terminal settings back
// and removes the pid file, then ends the process by the same signal, as it
// would have ended without a handler.
#pragma once

class ExitSignals {
 public:
  ExitSignals() = delete;

  // Installs the handlers; call once, after the check-in.
  static void install();
};
