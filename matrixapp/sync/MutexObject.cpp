#include "matrixapp/sync/MutexObject.h"

#include "matrixapp/base/Debug.h"

namespace {

// Per thread: how many MutexObjects it holds, and the cancel state to give
// back when the last is released.
thread_local int tHeldLocks = 0;
thread_local int tCancelStateBefore = PTHREAD_CANCEL_ENABLE;
thread_local bool tDisableFailed = false;

void deferCancellation() {
  if (tHeldLocks++ > 0) return;
  tDisableFailed = pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &tCancelStateBefore) != 0;
  if (tDisableFailed && Debug::on(CRITICAL_ERRORS))
    Diag() << "MutexObject::acquireLock() - disable threadcancel failed";
}

void restoreCancellation() {
  if (tHeldLocks == 0 || --tHeldLocks > 0) return;
  if (tDisableFailed) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "MutexObject::releaseLock  -  previous 'disable threadcancel'"
             << " request failed. Not Enabling now... abort operation.";
    return;
  }
  int ignored;
  if (pthread_setcancelstate(tCancelStateBefore, &ignored) != 0 && Debug::on(CRITICAL_ERRORS))
    Diag() << "MutexObject::acquireLock  -  'enable threadcancel' request FAILED!";
}

}  // namespace

MutexObject::MutexObject() {
  initialised_ = pthread_mutex_init(&mutex_, nullptr) == 0;
  if (!initialised_) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "MutexObject:MutexObject() - Could not Initialise Lock.";
  } else if (Debug::on(OSD_LEVEL6)) {
    Diag() << "MO::MO() " << this;
  }
}

MutexObject::~MutexObject() {
  if (!initialised_ || pthread_mutex_destroy(&mutex_) != 0) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "MutexObject:~MutexObject() - can't destroy mutex";
  } else if (Debug::on(OSD_LEVEL6)) {
    Diag() << "MO::~MO()" << this;
  }
}

bool MutexObject::acquireLock() {
  if (Debug::on(OSD_LEVEL6)) Diag() << "MO::aL()" << this;
  if (!initialised_ || pthread_mutex_lock(&mutex_) != 0) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "MutexObject:acquireLock Could not acquire Lock.";
    return false;
  }
  deferCancellation();
  if (Debug::on(OSD_LEVEL6)) Diag() << "MO::gL()";
  return true;
}

bool MutexObject::releaseLock() {
  if (!initialised_ || pthread_mutex_unlock(&mutex_) != 0) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "MutexObject:releaseLock Could not release Lock.";
    return false;
  }
  restoreCancellation();
  if (Debug::on(OSD_LEVEL6)) Diag() << "MO::rL()";
  return true;
}
