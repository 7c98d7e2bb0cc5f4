/*
 * Couples a pthread mutex with the cancel state of the thread that takes it. The bookkeeping is
 * per thread, not per mutex, so it needs no lock and covers different objects held together:
 * taking two and releasing both moves the count through 1, 2, 1, 0, and only the first and last
 * steps change the cancel state.
 */
#include "matrixapp/sync/MutexObject.h"

#include "matrixapp/base/Debug.h"

namespace {

// Per thread: how many MutexObjects it holds, and the cancel state to give
// back when the last is released.
thread_local int tHeldLocks = 0;
thread_local int tCancelStateBefore = PTHREAD_CANCEL_ENABLE;
// Remembers a failed disable until the last release, which then leaves the cancel state alone, as
// there is no change to undo.
thread_local bool tDisableFailed = false;

void deferCancellation() {
  if (tHeldLocks++ > 0) return;
  tDisableFailed = pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &tCancelStateBefore) != 0;
  if (tDisableFailed)
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject::acquireLock() - disable threadcancel failed";
}

void restoreCancellation() {
  // The test for 0 keeps the count from going negative.
  if (tHeldLocks == 0 || --tHeldLocks > 0) return;
  if (tDisableFailed) {
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject::releaseLock  -  previous 'disable threadcancel'"
                             << " request failed. Not Enabling now... abort operation.";
    return;
  }
  int ignored;
  // Gives back the saved state instead of plainly enabling, so a thread that had cancellation
  // disabled before its first lock keeps it disabled.
  if (pthread_setcancelstate(tCancelStateBefore, &ignored) != 0)
    DIAG_IF(CRITICAL_ERRORS)
        << "MutexObject::acquireLock  -  'enable threadcancel' request FAILED!";
}

}  // namespace

MutexObject::MutexObject() {
  initialised_ = pthread_mutex_init(&mutex_, nullptr) == 0;
  if (!initialised_) {
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject:MutexObject() - Could not Initialise Lock.";
  } else {
    DIAG_IF(OSD_LEVEL6) << "MO::MO() " << this;
  }
}

MutexObject::~MutexObject() {
  if (!initialised_ || pthread_mutex_destroy(&mutex_) != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject:~MutexObject() - can't destroy mutex";
  } else {
    DIAG_IF(OSD_LEVEL6) << "MO::~MO()" << this;
  }
}

bool MutexObject::acquireLock() {
  DIAG_IF(OSD_LEVEL6) << "MO::aL()" << this;
  if (!initialised_ || pthread_mutex_lock(&mutex_) != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject:acquireLock Could not acquire Lock.";
    return false;
  }
  // Runs only once the mutex is taken, so a failed acquire leaves the count alone and needs no
  // release.
  deferCancellation();
  DIAG_IF(OSD_LEVEL6) << "MO::gL()";
  return true;
}

bool MutexObject::releaseLock() {
  if (!initialised_ || pthread_mutex_unlock(&mutex_) != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "MutexObject:releaseLock Could not release Lock.";
    return false;
  }
  // Comes after the unlock, so that cancellation is enabled again only when the thread no longer
  // holds the mutex.
  restoreCancellation();
  DIAG_IF(OSD_LEVEL6) << "MO::rL()";
  return true;
}
