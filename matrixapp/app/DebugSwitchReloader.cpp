/*
 * Turns a signal into a reload on an ordinary thread. signalReceived() finds the running object
 * through activeReloader, stores the signal number and posts wake_; run() waits on that semaphore,
 * logs the number and re-reads the switches. stop() uses the same semaphore to end the thread,
 * with stopping_ telling the two kinds of wake-up apart.
 */
#include "matrixapp/app/DebugSwitchReloader.h"

#include <unistd.h>

#include <cerrno>

#include "matrixapp/app/ZorApp.h"
#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

namespace {

// The running reloader, for the signal handler; null while none runs.
std::atomic<DebugSwitchReloader*> activeReloader{nullptr};

static_assert(std::atomic<DebugSwitchReloader*>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler relies on lock-free atomics");

}  // namespace

DebugSwitchReloader& DebugSwitchReloader::instance() {
  return Installed<DebugSwitchReloader>::getOrDie("DebugSwitchReloader");
}

DebugSwitchReloader* DebugSwitchReloader::install(DebugSwitchReloader* reloader) {
  return Installed<DebugSwitchReloader>::exchange(reloader);
}

DebugSwitchReloader::DebugSwitchReloader() { sem_init(&wake_, 0, 0); }

DebugSwitchReloader::~DebugSwitchReloader() {
  // The thread waits on wake_, so it must be joined before the semaphore is destroyed.
  stop();
  sem_destroy(&wake_);
}

bool DebugSwitchReloader::start() {
  if (running_) return true;
  // Cleared before the thread exists; left set by an earlier stop(), it would end the new thread
  // at its first wake-up.
  stopping_ = false;
  thread_ = std::thread(&DebugSwitchReloader::run, this);
  running_ = true;
  activeReloader = this;
  return true;
}

void DebugSwitchReloader::stop() {
  if (!running_) return;
  activeReloader = nullptr;
  running_ = false;
  // Set before the post, so that the woken thread sees it and returns without reloading.
  stopping_ = true;
  sem_post(&wake_);
  thread_.join();
  // Wake-ups that came in while stopping must not trigger a later reload.
  while (sem_trywait(&wake_) == 0) {
  }
}

void DebugSwitchReloader::signalReceived(int signalNumber) {
  DebugSwitchReloader* self = activeReloader.load();
  if (!self) return;
  const int savedErrno = errno;  // the interrupted code may be reading it
  // Stored before the post so the woken thread finds a number. Signals in quick succession
  // overwrite it, yet each post still causes its own reload.
  self->lastSignal_ = signalNumber;
  sem_post(&self->wake_);
  errno = savedErrno;
}

void DebugSwitchReloader::run() {
  for (;;) {
    if (sem_wait(&wake_) != 0) {
      // A signal handled on this thread can interrupt the wait; that is no wake-up, so wait again.
      if (errno == EINTR) continue;
      return;
    }
    if (stopping_) return;
    Diag() << "debugSignalHandler() - Signal num " << lastSignal_.load()
           << " caught for PID: " << getpid();
    Diag() << "ZorApp::debugSignalHandler() - Re-reading debug switches";
    ZorApp::instance().initDebugSwitches();
  }
}
