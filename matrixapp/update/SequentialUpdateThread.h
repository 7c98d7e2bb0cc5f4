// Works through the devices of a sequential list update one after another
// on a thread of its own: each device's whole update runs on it, and once a
// cancel was asked for, every later device is cancelled instead. When the
// list is done the owner's update is finished.
//
// Locking: the cancel flag and the list are guarded by
// UpdateHandlerBase::updateLock(); run() reads the flag under it and calls
// the owner with no lock held. The owner must outlive a running list: its
// destructor calls join().
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"

class SoftwareUpdateMultipleNet;
class UpdateHandlerBase;

class SequentialUpdateThread {
 public:
  explicit SequentialUpdateThread(UpdateHandlerBase& owner) : owner_(owner) {}
  ~SequentialUpdateThread() { join(); }
  SequentialUpdateThread(const SequentialUpdateThread&) = delete;
  SequentialUpdateThread& operator=(const SequentialUpdateThread&) = delete;

  // Takes `request`'s devices (a device listed twice once), marks them for
  // monitoring and starts the thread; while a list runs only prints
  // "already alive". Called with no lock held (monitoring reports
  // progress).
  void handle(const SoftwareUpdateMultipleNet& request);
  bool isRunning() const { return running_; }
  // Later devices are cancelled; updateLock() must be held.
  void setCancelled() { cancelled_ = true; }
  // Waits for a running list to end.
  void join();

 private:
  void run();
  bool isCancelled() const;

  UpdateHandlerBase& owner_;
  // Guarded by UpdateHandlerBase::updateLock().
  Uid requester_;
  PortNumber replyPort_ = 0;
  std::vector<Uid> devices_;
  bool cancelled_ = false;

  std::atomic<bool> running_{false};
  std::thread thread_;  // used by the thread that calls handle() and join()
};
