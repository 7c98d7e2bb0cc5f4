// The directory daemon that the directory client starts when none answers.
// It reads the resolver settings only when it starts, so it is stopped
// whenever they change and the next directory login starts a fresh one.
// It is found by its pid file and then only signalled while the system
// names that process "dirgated": a stale pid file never hits another
// program, and nothing is ever stopped by name alone.
#pragma once

#include <sys/types.h>

class DirectoryDaemon {
 public:
  static constexpr const char* kPidFile = "/tmp/dirgate.pid";
  static constexpr const char* kName = "dirgated";

  // Sends the running daemon the termination signal. False when none runs
  // (no pid file, or its process is not the daemon).
  static bool stop();
  // The decimal process id at the start of the pid file; -1 when there is
  // none.
  static pid_t readPidFile();
};
