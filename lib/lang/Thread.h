// Runs one run() on a native POSIX thread. Life cycle: new (1) -> start()
// -> alive (2) -> stop() or destruction -> stopped (3); a thread stays alive
// after its run() has returned. There is no join and nothing hands out what
// run() threw.
//
// Target: the application build runs the run() of a Runnable given to the
// constructor (not owned; it must outlive the native thread); the menu
// build runs the Thread's own run(), which a subclass overrides. A
// subclass's members are gone before ~Thread stops and joins the thread, so
// a subclass whose run() uses them calls stopAndJoin() in its own
// destructor.
//
// Stopping is deferred cancellation: the native thread ends at its next
// cancellation point (the check before run() starts, sleep(), a blocking
// semaphore wait, blocking input and output), never while it holds a
// library Mutex. C++ destructors of the unwound frames run; a cancellation
// is not an exception of run() and leaves nothing behind.
//
// What escapes run() (the message part ": message" only when there is one):
//   Exception  "<class> in <thread>: <message>" on standard output (the C++
//              library's, not Sys::out); kept until the Thread is destroyed;
//              the process goes on;
//   Error      (application build) the same line; the process ends with
//              status 1;
//   other      "unknown exception in <thread>"; the process ends with status
//              1.
//
// Locking: one Mutex of the Thread guards its state; start() holds it while
// the native thread is created. The destructor does not hold it while
// joining. Destroying a Thread from its own run() never joins (or cancels)
// itself: the native thread is detached and must then touch nothing of the
// Thread.
#pragma once

#include <pthread.h>

#include <memory>

#include "lib/lang/Exception.h"
#include "lib/lang/Mutex.h"
#include "lib/lang/Runnable.h"

namespace classlib {

class Thread : public Object, public Runnable {
 public:
#if CLASSLIB_APP
  explicit Thread(Runnable* target);
#else
  Thread();
#endif
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Stops an alive thread, waits for its native thread to end, then frees
  // what its run() left behind.
  ~Thread() override;

  // Creates the native thread. IllegalThreadStateException "Thread::start:
  // thread not startable" unless new; RuntimeException "Thread::start:
  // failed to create native thread" when the system refuses (the thread
  // stays new, so start() may be tried again).
  void start();
  // Asks the native thread to end. IllegalThreadStateException
  // "Thread::stop: thread not alive" unless alive. A run() that already
  // ended counts as stopped. Application build: RuntimeException
  // "Thread::stopInternal" when the system refuses the cancellation (the
  // thread is stopped all the same).
  void stop();
  bool isAlive() const;

  // Reached only when called directly, or when the menu build's subclass
  // does not override it: the application build writes "Thread::run " and a
  // line feed on standard output; the menu build does nothing.
  void run() override;
  // The class name followed by "[]".
  String toString() const override;

  // Blocks the calling thread for `milliseconds` of the unit's monotonic
  // clock (platform::Env), the whole time also when woken early; 0 returns
  // at once. A cancellation point. IllegalArgumentException "Thread::sleep"
  // for a negative time.
  static void sleep(int milliseconds);

 protected:
  // What the destructor does: stops an alive thread and waits for its
  // native thread to end (called from the thread's own run(), it detaches
  // instead). Later calls do nothing.
  void stopAndJoin();

 private:
  enum State { kNew = 1, kAlive = 2, kStopped = 3 };

  static void* startRoutine(void* thread);
  void runTarget();
  // Under lock_: alive -> stopped, cancelling the native thread; false when
  // the system refused the cancellation.
  bool stopInternal();
  bool onOwnThread() const;

  mutable Mutex lock_;
  // The rest is guarded by lock_.
  pthread_t nativeThread_{};
  // toString() as start() found it: the native thread describes itself
  // with it, never through a virtual call on an object that may be going.
  String description_;
  int state_ = kNew;
  bool created_ = false;  // a native thread exists and is not joined yet
  std::unique_ptr<Exception> pendingException_;
  Runnable* const target_;
};

}  // namespace classlib
