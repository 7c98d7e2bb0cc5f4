// A one-shot timer on its own thread: armed before a piece of work, disarmed
// after it, it fires a call-back (on its own thread) when the work takes
// longer than its time-out. Each arming has its own deadline, counted in
// unit time from that arming, so a quick disarm and re-arm never lets an
// earlier deadline fire.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "matrixapp/sync/SimpleThread.h"

class WatchDogThread final : public SimpleThread {
 public:
  using Callback = void (*)(uint32_t argument);

  // Starts the timer thread at once, disarmed. `callback` may be null.
  WatchDogThread(int32_t timeoutMs, Callback callback, size_t stackSize = kDefaultThreadStackSize);
  // Ends the timer thread and waits for it.
  ~WatchDogThread() override;

  // Arms. Arming while armed keeps the running interval.
  void start();
  // Stores the call-back argument, then arms.
  void start(uint32_t argument);
  // Disarms.
  void stop();

 private:
  void run() override;
  // Waits until armed and past the deadline, or ending; true when expired.
  bool waitForExpiry(std::unique_lock<std::mutex>& lock);
  void expire(std::unique_lock<std::mutex>& lock);

  const int32_t timeoutMs_;
  const Callback callback_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t argument_ = 0;
  bool armed_ = false;
  bool ending_ = false;
  uint64_t deadlineMs_ = 0;  // unit time
};
