/*
 * Starts and ends runs by pairing the thread's state with its stop signal.
 */
#include "matrixapp/sync/StoppableThread.h"

#include "matrixapp/base/Debug.h"

pthread_t StoppableThread::startDaemon() {
  // A request left from the last killDaemon() would still be readable to the new run.
  if (state() == IDLE) stop_.reset();
  pthread_t id = start();
  if (id == pthread_t{})
    DIAG_IF(CRITICAL_ERRORS) << name_ << "::startDaemon:failed to create thread";
  return id;
}

void StoppableThread::killDaemon() {
  if (state() != RUNNING) return;
  stop_.raise();
  waitForRunToEnd();
  DIAG_IF(ETHERNET) << name_ << "::killDaemon - pthread_join successful";
}
