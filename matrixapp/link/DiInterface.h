// Serialised access to the device-information driver "/dev/di": each
// open-request-close is made under one lock, held from diopen to diclose
// (a hand-over the lock analysis cannot follow, so both are left out of it).
#pragma once

#include <string>

#include "matrixapp/sync/MutexObject.h"

class DiInterface {
 public:
  static DiInterface& instance();

  // Takes the lock and opens `path`; the lock stays held until diclose.
  // -1, with the lock free, when the lock or the open fails.
  int diopen(const std::string& path, int flags) NO_THREAD_SAFETY_ANALYSIS;
  // Closes, waits 10 ms after a good close and releases the lock in every
  // case. 0, or -1 when the close failed.
  int diclose(int fd) NO_THREAD_SAFETY_ANALYSIS;

 private:
  DiInterface() = default;
  MutexObject lock_;
};
