// The base of every long-lived worker that is an object: a subclass supplies
// run(), start() runs it on a new thread. Threads of the application are
// stopped by cancellation (deferred) and joined; glibc unwinds the C++ frames
// of a cancelled thread, so destructors in run() still run.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define MATRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATRIX_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(MATRIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#define MATRIX_SANITIZED_STACKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MATRIX_SANITIZED_STACKS 1
#endif
#endif

// Stack of a thread unless its creator asks for another: the unit is a 32-bit
// system with a few dozen threads, so stacks are sized, not left at the
// platform's 8 MiB default. Sanitizers need several times more.
#ifdef MATRIX_SANITIZED_STACKS
constexpr size_t kDefaultThreadStackSize = 1024 * 1024;
#else
constexpr size_t kDefaultThreadStackSize = size_t{256} * 1024;
#endif

// Creates a joinable thread with the given stack size (raised to the
// platform's minimum). Returns 0 or the pthread_create error number.
int createThread(pthread_t* id, void* (*entry)(void*), void* arg,
                 size_t stackSize = kDefaultThreadStackSize);

// Held by the entry function of a thread that may be cancelled. A
// cancellation leaves AddressSanitizer's red-zone marks of the unwound frames
// on the stack below the entry (the sanitizer clears them after exceptions,
// not after cancellation), and the sanitizer's own thread exit then trips
// over them: the guard clears them when it goes. Does nothing elsewhere.
class UnwoundStackCleaner {
 public:
  UnwoundStackCleaner() = default;
  UnwoundStackCleaner(const UnwoundStackCleaner&) = delete;
  UnwoundStackCleaner& operator=(const UnwoundStackCleaner&) = delete;
  ~UnwoundStackCleaner();  // NOLINT(performance-trivially-destructible): not under ASan
};

class SimpleThread {
 public:
  enum State : uint32_t { IDLE = 1, RUNNING = 2, DESTROYED = 3 };

  explicit SimpleThread(size_t stackSize = kDefaultThreadStackSize);
  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;
  // Waits for a run() still in progress to end. A subclass whose run() does
  // not end by itself ends it in its own destructor first (stop its loop,
  // or cancel()), because its members are gone before this runs.
  virtual ~SimpleThread();

  // Runs run() on a new thread when idle; does nothing while running.
  // Returns the id of the latest thread, 0 when none was ever created.
  pthread_t start();
  State state() const;

  // Cancels a running run() and joins its thread. Returns 0, ESRCH when no
  // run is in progress, or the error of pthread_cancel / pthread_join.
  int cancel();

 protected:
  // Blocks until no run() is in progress. For subclass destructors.
  void waitForRunToEnd();

 private:
  virtual void run() {}
  static void* entry(void* self);
  // Called on the thread when run() ended; `cancelled` when it was unwound
  // by cancellation, whose requester joins the thread.
  void runEnded(bool cancelled);

  const size_t stackSize_;
  mutable std::mutex mutex_;
  std::condition_variable runEnded_;
  pthread_t id_{};
  State state_ = IDLE;
  bool running_ = false;  // a run() is in progress (also while DESTROYED)
  bool joiner_ = false;   // cancel() will join the current thread
};
