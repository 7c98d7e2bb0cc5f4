// The update coordinator's cycle timer: one long-lived thread that waits on
// the monotonic unit clock for the latest arming. Every start() and stop()
// makes a new arming number, so an expiry already under way for an older
// arming can be told apart and ignored.
//
// start() and stop() may be called with the owner's lock held: they never
// wait for the timer thread. The expiry callback runs on the timer thread
// with no lock of the timer held, so it may take the owner's lock and then
// ask isCurrent().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class UnitClock;

class UpdateTimer {
 public:
  // Called with the number of the arming that expired.
  using Expiry = std::function<void(uint64_t arming)>;

  // `clock` must outlive the timer.
  UpdateTimer(const UnitClock& clock, Expiry expiry);
  // Ends the thread and waits for it (and for an expiry it is running).
  ~UpdateTimer();
  UpdateTimer(const UpdateTimer&) = delete;
  UpdateTimer& operator=(const UpdateTimer&) = delete;

  // Replaces any arming by one that expires `ms` unit milliseconds from
  // now; starts the thread the first time.
  void start(uint64_t ms);
  // Cancels the arming; it never takes effect afterwards.
  void stop();
  // Whether `arming` expired and has been neither stopped nor replaced
  // since.
  bool isCurrent(uint64_t arming) const;

 private:
  enum class State { ARMED = 5, WAITING = 6, STOPPED = 7, EXPIRED = 8 };

  void run();
  void expire(std::unique_lock<std::mutex>& lock);

  const UnitClock& clock_;
  const Expiry expiry_;

  mutable std::mutex mutex_;  // guards all below
  std::condition_variable wake_;
  State state_ = State::STOPPED;
  uint64_t arming_ = 0;
  uint64_t deadlineMs_ = 0;
  bool quit_ = false;
  std::thread thread_;
};
