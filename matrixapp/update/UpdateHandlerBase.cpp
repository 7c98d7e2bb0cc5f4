/*
 * Keeps the bookkeeping of an update and answers the requests made about it. Starting a list
 * registers the devices with the listener before the first one is started; their progress reports
 * then flow into the listener, and its completion leads through setComplete() to finishUpdate(),
 * which ends the mode. Results and status are collected from the mode, the port mask and the
 * listener under updateLock(), and the replies are sent after that lock is released. The mode is
 * shared by the whole process, while mask, current device and listener belong to one handler.
 */
#include "matrixapp/update/UpdateHandlerBase.h"

#include <fcntl.h>

#include <utility>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/UploadFolder.h"
#include "platform/Env.h"

namespace update_handler_base {
namespace {

UpdateMode currentMode = UpdateMode::NONE;  // guarded by UpdateHandlerBase::updateLock()

}  // namespace
}  // namespace update_handler_base

std::mutex& UpdateHandlerBase::updateLock() {
  // A function-local static is built on first use, so the lock exists however early another file's
  // initialiser asks for it.
  static std::mutex lock;
  return lock;
}

UpdateMode UpdateHandlerBase::mode() { return update_handler_base::currentMode; }

void UpdateHandlerBase::setMode(UpdateMode mode) { update_handler_base::currentMode = mode; }

void UpdateHandlerBase::clearUpgradeDirectory() { UploadFolder().clear(); }

bool UpdateHandlerBase::fileExists(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting, as it would on a FIFO without a writer.
  const int fd = platform::env().open(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  platform::env().close(fd);
  return true;
}

int32_t UpdateHandlerBase::nextActivePort(int32_t n) const {
  // Shifting a 64-bit value by 64 or more is undefined. The check also ends the loop in
  // handleGetResults(), which asks for 64 after finding port 63.
  if (n < 0 || n > 63) return -1;
  uint64_t rest = portMask_ >> n;
  // With no bit left the loop below would never stop.
  if (rest == 0) return -1;
  // With ports 3 and 9 marked and n = 5, the shifted mask has bit 4 set, so four steps take n to
  // 9.
  while ((rest & 1) == 0) {
    rest >>= 1;
    ++n;
  }
  return n;
}

void UpdateHandlerBase::markPort(int32_t index) {
  // The one must be 64 bits wide: a plain int could not be shifted as far as 63.
  const uint64_t bit = uint64_t{1} << index;
  // Only a newly set bit counts, so marking 4, 4 and 7 gives a count of 2.
  if ((portMask_ & bit) == 0) ++markedPorts_;
  portMask_ |= bit;
}

void UpdateHandlerBase::clearPorts() {
  portMask_ = 0;
  markedPorts_ = 0;
}

void UpdateHandlerBase::setCurrent(PortNumber port, const ProgressMonitor* updater) {
  // Port and updater change under one hold, so status() cannot pair the port of one device with
  // the updater of another.
  std::lock_guard<std::mutex> hold(updateLock());
  currentPort_ = port;
  current_ = updater;
}

void UpdateHandlerBase::startParallelUpdate(const SoftwareUpdateMultipleNet& request) {
  // A device listed twice is started once: a second start of its running
  // updater would be refused and end the whole update.
  const std::vector<Uid> devices = request.distinctDevices();
  bool anyMarked = false;
  // The call stands left of || so that it runs for each device; the other way round, the first
  // success would skip the registration of the rest. All are registered before any starts, as a
  // fast device could otherwise complete the listener alone.
  for (const Uid& device : devices) anyMarked = initMonitoring(device) || anyMarked;
  if (!anyMarked) {
    finishUpdate();
    return;
  }
  for (const Uid& device : devices)
    static_cast<void>(update(device, request.source(), request.port(), true));
}

void UpdateHandlerBase::handleCancelRequest(const UidPacket& request) {
  if (!sequential_.isRunning()) return;
  {
    std::lock_guard<std::mutex> hold(updateLock());
    sequential_.setCancelled();
  }
  PaxonHandlerZor::instance().replyCancelDone(request.port(), request.source());
}

void UpdateHandlerBase::handleGetResults(const UidPacket& request, const MarkedDeviceAt& deviceAt,
                                         const std::vector<Uid>& unmarked) {
  std::vector<SoftwareUpdateResultNet::Entry> listed;
  {
    std::lock_guard<std::mutex> hold(updateLock());
    const bool running = mode() != UpdateMode::NONE;
    for (int32_t index = nextActivePort(0); index >= 0; index = nextActivePort(index + 1)) {
      const MarkedDevice device = deviceAt(index);
      // During the update a device counts as unfinished by its percentage; its stored result is
      // consulted only once the mode is NONE.
      if (running) {
        if (listener_.getProgress(device.monitor) < 100)
          listed.push_back({device.target, SoftwareUpdateFailCode::IN_PROGRESS});
      } else if (device.result != SoftwareUpdatePurpose::SUCCESS) {
        listed.push_back({device.target, device.result});
      }
    }
    if (!running) {
      for (const Uid& device : unmarked)
        listed.push_back({device, SoftwareUpdateFailCode::NOT_FOUND});
    }
  }
  PaxonHandlerZor& sender = PaxonHandlerZor::instance();
  if (listed.empty()) {
    sender.replyUpdateResultsAllOk(request.port(), request.source());
  } else {
    sender.replyUpdateResultsFailed(request.port(), request.source(), std::move(listed));
  }
}

UpdateHandlerBase::Status UpdateHandlerBase::status() {
  std::lock_guard<std::mutex> hold(updateLock());
  switch (mode()) {
    case UpdateMode::SINGLE:
    case UpdateMode::SEQUENTIAL:
      // Without an updater there is nothing to look up, so the status is 0 % and still running.
      return {current_ ? listener_.getProgress(current_) : 0, currentPort_, true};
    case UpdateMode::PARALLEL:
      return {listener_.getProgress(), 0, true};
    case UpdateMode::NONE:
      break;
  }
  return {100, currentPort_, false};
}

void UpdateHandlerBase::replyStatus(const UidPacket& request, const Status& status) {
  PaxonHandlerZor::instance().replyUpdateStatus(
      request.port(), request.source(), static_cast<uint8_t>(status.percentage), status.port);
}

void UpdateHandlerBase::finishUpdate() {
  std::lock_guard<std::mutex> hold(updateLock());
  // Marks the listener directly: setComplete() would call back into this method and lock the
  // non-recursive mutex a second time.
  if (!listener_.isComplete()) listener_.markComplete();
  // The mode has to be read before it is reset below. A SINGLE update leaves the folder as it is.
  if (mode() == UpdateMode::SEQUENTIAL || mode() == UpdateMode::PARALLEL) clearUpgradeDirectory();
  setMode(UpdateMode::NONE);
}

void UpdateHandlerBase::UpdateProgressListener::setProgress(const ProgressMonitor* monitor,
                                                            int32_t percentage) {
  // Runs before the lock is taken, because a report that completes the listener reaches
  // finishUpdate(), which locks the same mutex.
  DefaultProgressListener::setProgress(monitor, percentage);
  if (!Debug::on(UPGRADES)) return;
  const int32_t overall = getProgress();
  std::lock_guard<std::mutex> hold(updateLock());
  if (overall == lastLogged_) return;
  Diag() << "UpdateHandlerBase::UpdateProgressListener::setProgress: " << overall << "%";
  lastLogged_ = overall;
}

void UpdateHandlerBase::UpdateProgressListener::setComplete() {
  DefaultProgressListener::setComplete();
  owner_.finishUpdate();
}
