// A stop request that a thread blocked in poll() sees at once: the waiting
// thread polls fd() beside the descriptors it serves, the stopping thread
// calls raise(). Server threads end this way instead of being cancelled, so
// they never die holding a lock or half-way through a queued message.
#pragma once

#include <cstdint>

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Marks the signal raised and makes fd() readable until reset().
  void raise();
  // Clears the signal before a thread is started again.
  void reset();
  bool raised() const;
  // Readable while raised; -1 only when the descriptor could not be made.
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The poll() time-out, in real milliseconds, of a wait of `unitMs` unit
// milliseconds (unit time is scaled by the simulated unit's time_scale);
// a negative value stays -1 (no limit).
int realPollTimeout(long unitMs);

// Waits until `fd` can take more bytes or the unit-time clock reaches
// `deadlineUnitMs`. False when the deadline passed first; true otherwise,
// also when an interrupted or failed wait leaves the caller to try again.
bool waitWritableUntil(int fd, uint64_t deadlineUnitMs);
