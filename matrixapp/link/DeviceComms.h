// The two board locks. muxBoard1 guards the server-side link devices of the
// first polling thread, muxBoard2 those of the second; a link device is open
// only while its board's lock is held. The crosspoint device takes both, so
// a crosspoint change waits until neither poller is inside an exchange.
// Lock order is always muxBoard1 before muxBoard2.
//
// Each open that succeeds leaves its lock(s) held until the matching close,
// on the same thread. Holding them defers cancellation of that thread. The
// lock analysis cannot follow a lock held from an open to its close, so
// those four are left out of it; the order of the board locks is checked.
#pragma once

#include <string>

#include "matrixapp/sync/MutexObject.h"

class DeviceComms {
 public:
  // The object main() installed.
  static DeviceComms& instance();
  static DeviceComms* install(DeviceComms* object);
  DeviceComms();
  DeviceComms(const DeviceComms&) = delete;
  DeviceComms& operator=(const DeviceComms&) = delete;

  // Takes the board's lock (board 0: muxBoard1, else muxBoard2) and opens a
  // link device. Returns the descriptor with the lock held, or -1 with the
  // lock released.
  int dlOpen(const std::string& path, int flags, int board) NO_THREAD_SAFETY_ANALYSIS;
  // Closes a descriptor from dlOpen and releases the board's lock. 0, or -1
  // when the close failed (the lock is released either way).
  int dlClose(int fd, int board) NO_THREAD_SAFETY_ANALYSIS;

  // Takes muxBoard1 then muxBoard2 and opens the crosspoint device. Returns
  // the descriptor with both locks held, or -1 with neither held.
  int msOpen(const std::string& path, int flags) NO_THREAD_SAFETY_ANALYSIS;
  // Closes a descriptor from msOpen, lets the hardware settle 10 ms, and
  // releases both locks. 0, or -1 when the close failed.
  int msClose(int fd) NO_THREAD_SAFETY_ANALYSIS;

 private:
  MutexObject& board(int number) { return number == 0 ? muxBoard1_ : muxBoard2_; }
  // Takes muxBoard1 then muxBoard2; false with neither held.
  bool lockBothBoards() TRY_ACQUIRE(true, muxBoard1_, muxBoard2_);

  MutexObject muxBoard1_ ACQUIRED_BEFORE(muxBoard2_);
  MutexObject muxBoard2_;
};
