// Keeps one console menu running at a time. The pid file
// "/var/run/<name>.pid" holds the process id in decimal and a line feed, and
// the running instance holds an exclusive lock (flock) on it for its whole
// life: another instance runs exactly when that lock is held. A file left
// by a crash, an empty one or one naming a reused process id locks nobody
// out, and the lock ends with its process however that ends.
//
// Check-in writes the file atomically: the text goes into a temporary file
// beside it, locked before it is renamed over the pid file, so the name
// always names a complete file. An existing file's lock is taken first, so
// of two instances starting together exactly one wins.
//
// Single-threaded; signal handlers may call checkOutFromSignalHandler().
#pragma once

#include "lib/io/File.h"

class ConcurrentApplicationController {
 public:
  ConcurrentApplicationController() = delete;

  // Registers this process under `name` (the last path element counts) and
  // arranges checkOut() at exit. SecurityException
  // "ConcurrentApplicationController::checkIn" when another instance
  // runs; SecurityException where the system refuses permission and
  // IoException for other failures of the file operations (messages
  // "ConcurrentApplicationController::<operation>").
  static void checkIn(const classlib::String& name);
  // Removes the pid file this process checked in with, as long as the name
  // still names that file, and gives the lock up; nothing when the process
  // holds none. Never throws.
  static void checkOut();
  // The removal of checkOut() alone, for a signal handler that ends the
  // process (which gives the lock up). Async-signal-safe.
  static void checkOutFromSignalHandler();
  // The pid file of a program: "/var/run/" + its last path element + ".pid".
  static classlib::File getPidFile(const classlib::File& program);

 private:
  // A locked temporary file with the process id, renamed over `pidFile`;
  // returns its descriptor.
  static int writePid(const classlib::File& pidFile);
  static void removeHeldFile();
};
