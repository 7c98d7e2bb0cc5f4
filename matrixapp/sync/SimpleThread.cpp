#include "matrixapp/sync/SimpleThread.h"

#include <limits.h>

#include <cerrno>
#include <cstdint>

#ifdef MATRIX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>

UnwoundStackCleaner::~UnwoundStackCleaner() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* lowest = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &lowest, &size) == 0;
  pthread_attr_destroy(&attr);
  // Everything below this frame is dead: the thread is leaving its entry.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const auto base = reinterpret_cast<uintptr_t>(lowest);
  if (known && here > base && here - base <= size)
    __asan_unpoison_memory_region(lowest, here - base);
}
#else
UnwoundStackCleaner::~UnwoundStackCleaner() = default;
#endif

int createThread(pthread_t* id, void* (*entry)(void*), void* arg, size_t stackSize) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  rc = pthread_attr_setstacksize(&attr, stackSize < minimum ? minimum : stackSize);
  if (rc == 0) rc = pthread_create(id, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return rc;
}

SimpleThread::SimpleThread(size_t stackSize) : stackSize_(stackSize) {}

SimpleThread::~SimpleThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  state_ = DESTROYED;
  runEnded_.wait(lock, [this] { return !running_; });
}

pthread_t SimpleThread::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != IDLE) return id_;
  pthread_t id;
  if (createThread(&id, &SimpleThread::entry, this, stackSize_) != 0) return id_;
  // The new thread takes mutex_ before it touches any of this.
  id_ = id;
  state_ = RUNNING;
  running_ = true;
  joiner_ = false;
  return id_;
}

SimpleThread::State SimpleThread::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

int SimpleThread::cancel() {
  pthread_t id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || joiner_) return ESRCH;
    id = id_;
    joiner_ = true;  // keeps the thread from detaching itself
  }
  const int rc = pthread_cancel(id);
  const int joined = pthread_join(id, nullptr);
  return rc != 0 ? rc : joined;
}

void SimpleThread::waitForRunToEnd() {
  std::unique_lock<std::mutex> lock(mutex_);
  runEnded_.wait(lock, [this] { return !running_; });
}

void* SimpleThread::entry(void* arg) {
  UnwoundStackCleaner cleaner;
  auto* self = static_cast<SimpleThread*>(arg);
  {
    // Wait for start() to finish recording this thread.
    std::lock_guard<std::mutex> lock(self->mutex_);
  }
  // Runs when run() returns and when a cancellation unwinds it.
  struct EndOfRun {
    SimpleThread* self;
    bool returned = false;
    ~EndOfRun() { self->runEnded(!returned); }
  } end{self};
  self->run();
  end.returned = true;
  return nullptr;
}

void SimpleThread::runEnded(bool cancelled) {
  // Nothing of this object is touched after the lock is released: a waiting
  // destructor may free it at once.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cancelled && !joiner_) pthread_detach(pthread_self());
  if (state_ == RUNNING) state_ = IDLE;
  running_ = false;
  runEnded_.notify_all();
}
