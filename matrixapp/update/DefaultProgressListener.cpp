/*
 * Keeps a running sum of the monitors' last percentages, so each report updates the mean without
 * walking the map. Completion freezes the result at 100 until reset().
 */
#include "matrixapp/update/DefaultProgressListener.h"

#include "matrixapp/base/Debug.h"

void DefaultProgressListener::reset() {
  std::lock_guard<std::mutex> hold(mutex_);
  complete_ = false;
  overall_ = 0;
  sum_ = 0;
  progress_.clear();
}

void DefaultProgressListener::setComplete() { markComplete(); }

void DefaultProgressListener::markComplete() {
  std::lock_guard<std::mutex> hold(mutex_);
  overall_ = 100;
  complete_ = true;
  sum_ = 0;
}

void DefaultProgressListener::setReportingEnabled() {
  Diag() << "DefaultProgressListener::setReportingEnabled: unsupported operation";
}

void DefaultProgressListener::setProgress(const ProgressMonitor* monitor, int32_t percentage) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (complete_) return;
  // A first report inserts the monitor with 0, so the division below already counts it.
  const uint32_t stored = progress_[monitor];
  // Replaces the monitor's old share: with 40 and 60 stored, a report of 50 for the first gives
  // 100 + 50 - 40 = 110, mean 55.
  sum_ = sum_ + static_cast<uint32_t>(percentage) - stored;
  overall_ = sum_ / static_cast<uint32_t>(progress_.size());
  if (overall_ > 99) {
    // markComplete() locks the same non-recursive mutex.
    hold.unlock();
    setComplete();
    hold.lock();
  }
  progress_[monitor] = static_cast<uint32_t>(percentage);
}

int32_t DefaultProgressListener::getProgress() {
  std::lock_guard<std::mutex> hold(mutex_);
  return static_cast<int32_t>(overall_);
}

int32_t DefaultProgressListener::getProgress(const ProgressMonitor* monitor) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (complete_) return 100;
  return static_cast<int32_t>(progress_[monitor]);
}

bool DefaultProgressListener::isComplete() {
  std::lock_guard<std::mutex> hold(mutex_);
  return complete_;
}
