// Serialised access to the device-information driver "/dev/di": each
// open-request-close is made under one lock, held from diopen to diclose
// (a hand-over the lock analysis cannot follow, so both are left out of it).
// main builds one before the port connectivity readings and installs it;
// tests install their own.
#pragma once

#include <string>

#include "matrixapp/sync/MutexObject.h"

class DiInterface {
 public:
  // The object main() installed.
  static DiInterface& instance();
  static DiInterface* install(DiInterface* di);

  DiInterface() = default;
  DiInterface(const DiInterface&) = delete;
  DiInterface& operator=(const DiInterface&) = delete;

  // Takes the lock and opens `path`; the lock stays held until diclose.
  // -1, with the lock free, when the lock or the open fails.
  int diopen(const std::string& path, int flags) NO_THREAD_SAFETY_ANALYSIS;
  // Closes, waits 10 ms after a good close and releases the lock in every
  // case. 0, or -1 when the close failed.
  int diclose(int fd) NO_THREAD_SAFETY_ANALYSIS;

 private:
  MutexObject lock_;
};
