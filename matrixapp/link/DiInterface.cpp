/*
 * Opens and closes the device-information driver under one lock that stays held between the two
 * calls, so each diopen that succeeds needs one diclose.
 */
#include "matrixapp/link/DiInterface.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

DiInterface& DiInterface::instance() { return Installed<DiInterface>::getOrDie("DiInterface"); }

DiInterface* DiInterface::install(DiInterface* di) { return Installed<DiInterface>::exchange(di); }

int DiInterface::diopen(const std::string& path, int flags) {
  if (!lock_.acquireLock()) {
    DIAG_IF(CRITICAL_ERRORS) << "DiInterface::diopen could not acquire DiInterface lock.";
    return -1;
  }
  int fd = platform::env().open(path, flags);
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "DiInterface::diopen - failed to open " << path;
    // The caller has no descriptor to pass to diclose, so the lock is given back here.
    lock_.releaseLock();
  }
  return fd;
}

int DiInterface::diclose(int fd) {
  platform::Env& env = platform::env();
  int result = env.close(fd);
  if (result == 0) {
    // Slept with the lock still held, so the next diopen cannot reach the driver before the wait
    // is over.
    env.sleepMs(10);
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "DiInterface::diclose() - could not close device";
  }
  lock_.releaseLock();
  return result == 0 ? 0 : -1;
}
