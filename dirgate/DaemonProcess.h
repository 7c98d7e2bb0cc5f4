// Finding the running daemon before signalling it: its pid file names the
// process, and /proc/<pid>/comm must name the daemon, so a stale pid file
// can never make us signal an unrelated process. Every function here is
// async-signal-safe (the client calls them from its SIGTERM handler).
#pragma once

#include <sys/types.h>

// The daemon's program name as /proc/<pid>/comm shows it.
extern const char* const kDaemonName;  // "dirgated"

// The decimal process id at the start of the file at `hostPath` (opened
// without following a symbolic link), or -1 when there is none.
pid_t readPidFile(const char* hostPath);

// True when the live process `pid` has the command name `name`.
bool processHasName(pid_t pid, const char* name);

// Sends `sig` to the process named in the pid file when it is the daemon.
// Returns the pid signalled, or -1 when nothing was signalled.
pid_t signalDaemon(const char* pidHostPath, int sig);
