#include "matrixapp/update/UpdateHandlerBase.h"

#include <fcntl.h>

#include "matrixapp/base/Debug.h"
#include "matrixapp/update/UploadFolder.h"
#include "platform/Env.h"

namespace update_handler_base {
namespace {

UpdateMode currentMode = UpdateMode::NONE;  // guarded by UpdateHandlerBase::updateLock()

}  // namespace
}  // namespace update_handler_base

std::mutex& UpdateHandlerBase::updateLock() {
  static std::mutex lock;
  return lock;
}

UpdateMode UpdateHandlerBase::mode() { return update_handler_base::currentMode; }

void UpdateHandlerBase::setMode(UpdateMode mode) { update_handler_base::currentMode = mode; }

void UpdateHandlerBase::clearUpgradeDirectory() { UploadFolder().clear(); }

bool UpdateHandlerBase::fileExists(const std::string& path) {
  const int fd = platform::env().open(path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  platform::env().close(fd);
  return true;
}

int32_t UpdateHandlerBase::nextActivePort(int32_t n) const {
  if (n < 0 || n > 63) return -1;
  uint64_t rest = portMask_ >> n;
  if (rest == 0) return -1;
  while ((rest & 1) == 0) {
    rest >>= 1;
    ++n;
  }
  return n;
}

void UpdateHandlerBase::markPort(int32_t index) {
  const uint64_t bit = uint64_t{1} << index;
  if ((portMask_ & bit) == 0) ++markedPorts_;
  portMask_ |= bit;
}

void UpdateHandlerBase::clearPorts() {
  portMask_ = 0;
  markedPorts_ = 0;
}

void UpdateHandlerBase::finishUpdate() {
  std::lock_guard<std::mutex> hold(updateLock());
  if (!listener_.isComplete()) listener_.markComplete();
  if (mode() == UpdateMode::SEQUENTIAL || mode() == UpdateMode::PARALLEL) clearUpgradeDirectory();
  setMode(UpdateMode::NONE);
}

void UpdateHandlerBase::UpdateProgressListener::setProgress(const ProgressMonitor* monitor,
                                                            int32_t percentage) {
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
