/*
 * Runs a device list on one thread: handle() stores the request under updateLock(), registers the
 * devices and starts run(), which copies the fields back out under the same lock and works from
 * its copies. The owner is called with the lock released, and running_ stays true until
 * finishUpdate() has returned.
 */
#include "matrixapp/update/SequentialUpdateThread.h"

#include <mutex>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/update/UpdateHandlerBase.h"

void SequentialUpdateThread::handle(const SoftwareUpdateMultipleNet& request) {
  if (running_) {
    Diag() << "UpdateHandlerBase::SequentialUpdateThread::handle: already alive";
    return;
  }
  // Assigning to a std::thread that is still joinable ends the program, even when its function has
  // returned.
  join();  // the list before has ended
  std::vector<Uid> devices;
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    cancelled_ = false;
    requester_ = request.source();
    replyPort_ = request.port();
    devices_ = request.distinctDevices();
    devices = devices_;
  }
  // Outside the lock: registering reports the starting percentage.
  for (const Uid& device : devices) static_cast<void>(owner_.initMonitoring(device));
  // Set before the thread exists: a short list could otherwise clear the flag first and leave it
  // true for good.
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void SequentialUpdateThread::join() {
  if (thread_.joinable()) thread_.join();
}

bool SequentialUpdateThread::isCancelled() const {
  std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
  return cancelled_;
}

void SequentialUpdateThread::run() {
  std::vector<Uid> devices;
  Uid requester;
  PortNumber replyPort = 0;
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    devices = devices_;
    requester = requester_;
    replyPort = replyPort_;
  }
  for (const Uid& device : devices) {
    if (isCancelled()) {
      owner_.cancel(device);
    } else {
      owner_.setCurrentDevice(device);
      static_cast<void>(owner_.update(device, requester, replyPort, false));
    }
  }
  {
    std::lock_guard<std::mutex> hold(UpdateHandlerBase::updateLock());
    devices_.clear();
  }
  owner_.finishUpdate();
  running_ = false;
}
