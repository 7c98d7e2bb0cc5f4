// One matrixapp per unit: two would fight over the flash, the EEPROM and
// the links. The running one holds an exclusive lock (flock) on
// "/var/run/matrixapp.pid" for its whole life; the file names its pid. The
// lock ends with the process however it ends, so a file left by a crash
// locks nobody out.
#pragma once

#include <string>

class InstanceLock {
 public:
  InstanceLock() = delete;

  static constexpr const char* kPidFile = "/var/run/matrixapp.pid";

  // Takes the unit's lock for the rest of the process's life. "" when it
  // is held; else the line to print before ending with status 1: the unit
  // folder is in use by another matrixapp (with its pid), or the file's
  // path and the system's error.
  [[nodiscard]] static std::string take();

 private:
  // The pid the file names; 0 when it names none.
  static long readPid(int fd);
  static bool writePid(int fd);
};
