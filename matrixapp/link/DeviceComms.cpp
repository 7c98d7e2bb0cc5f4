/*
 * Opens and closes device nodes while holding a lock for the board they belong to. dlOpen takes
 * the lock of one board and msOpen those of both; a successful open returns with them still held,
 * and the matching dlClose or msClose gives them back. The lock thus spans the whole use of the
 * descriptor, and a failed open leaves nothing locked.
 */
#include "matrixapp/link/DeviceComms.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "platform/Env.h"

namespace {

constexpr uint64_t kCrosspointSettleMs = 10;

}  // namespace

DeviceComms& DeviceComms::instance() { return Installed<DeviceComms>::getOrDie("DeviceComms"); }

DeviceComms* DeviceComms::install(DeviceComms* object) {
  return Installed<DeviceComms>::exchange(object);
}

DeviceComms::DeviceComms() { DIAG_IF(OSD_LEVEL7) << "DeviceComms::init() - Initialising"; }

// Board number 0 picks the muxBoard1 messages and any other value those for muxBoard2.
int DeviceComms::dlOpen(const std::string& path, int flags, int boardNumber) {
  const bool first = boardNumber == 0;
  MutexObject& lock = board(boardNumber);
  if (!lock.acquireLock()) {
    DIAG_IF(CRITICAL_ERRORS) << (first ? "DeviceComms::dlOpen could not acquire muxBoard1 lock "
                                       : "DeviceComms::dlOpen could not acquire muxBoard2 lock ");
    return -1;
  }
  int fd = platform::env().open(path, flags);
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::dlOpen() - failed to open " << path;
    // The caller gets no descriptor to close, so without this release the board would stay locked.
    lock.releaseLock();
    return -1;
  }
  DIAG_IF(OSD_LEVEL7) << (first ? "DeviceComms::dlOpen()  - acquired muxBoard1 ok for "
                                : "DeviceComms::dlOpen()  - acquired muxBoard2 ok for      ")
                      << path;
  return fd;
}

// Needs the board number given to dlOpen, since that selects the lock to release. The lock is
// released even when the close fails, and a failed release is only logged: the result speaks for
// the close alone.
int DeviceComms::dlClose(int fd, int boardNumber) {
  const bool first = boardNumber == 0;
  int result = platform::env().close(fd) == 0 ? 0 : -1;
  if (result == 0) {
    DIAG_IF(OSD_LEVEL7) << (first ? "DeviceComms::dlClose() - muxBoard1 releasing... "
                                  : "DeviceComms::dlClose() - muxBoard2    releasing... ");
  } else {
    DIAG_IF(CRITICAL_ERRORS) << (first ? "DeviceComms::dlClose() - b1 was not open."
                                       : "DeviceComms::dlClose() - b2 device was not open.");
  }
  if (!board(boardNumber).releaseLock()) {
    DIAG_IF(CRITICAL_ERRORS) << (first ? "DeviceComms::dlClose() - muxBoard1 failed "
                                       : "DeviceComms::dlClose() - muxBoard2 failed ");
  }
  return result;
}

// Takes both locks or none. The fixed order, board 1 first, keeps two callers from each holding
// one lock while waiting for the other.
bool DeviceComms::lockBothBoards() {
  if (!muxBoard1_.acquireLock()) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msOpen could not acquire muxBoard1";
    return false;
  }
  if (!muxBoard2_.acquireLock()) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msOpen() - could not acquire muxBoard2";
    muxBoard1_.releaseLock();
    return false;
  }
  return true;
}

int DeviceComms::msOpen(const std::string& path, int flags) {
  if (!lockBothBoards()) return -1;
  DIAG_IF(OSD_LEVEL7) << "DeviceComms::msOpen()  - acquired muxBoard1 "
                      << " and acquired muxBoard2 ";
  int fd = platform::env().open(path, flags);
  // Both locks go back, and the negative value from open is returned as it is.
  if (fd < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msOpen() - failed to open " << path;
    muxBoard2_.releaseLock();
    muxBoard1_.releaseLock();
  }
  return fd;
}

int DeviceComms::msClose(int fd) {
  int result = platform::env().close(fd) == 0 ? 0 : -1;
  if (result == 0) {
    // Waits with both locks still held, so no other open through this class can start on either
    // board until the 10 ms are over. A failed close skips the wait.
    platform::env().sleepMs(kCrosspointSettleMs);
    DIAG_IF(OSD_LEVEL7) << "DeviceComms::msClose() - releasing both locks ...";
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msClose() - device error closing";
  }
  // Each lock is released on its own, so trouble with the first does not leave the second held.
  if (!muxBoard1_.releaseLock()) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msClose() - error releasing muxBoard1";
  }
  if (!muxBoard2_.releaseLock()) {
    DIAG_IF(CRITICAL_ERRORS) << "DeviceComms::msClose() - error releasing muxBoard2";
  }
  return result;
}
