/*
 * Turns raw values into whole percentages and passes on only changes. start() clears the last
 * report, so the minimum is reported again.
 */
#include "matrixapp/update/DefaultProgressMonitor.h"

#include <cstdint>

#include "matrixapp/update/ProgressListener.h"

void DefaultProgressMonitor::setMinimum(int32_t value) {
  minimum_ = value;
  range_ = maximum_ - value;
}

void DefaultProgressMonitor::setMaximum(int32_t value) {
  maximum_ = value;
  range_ = value - minimum_;
}

int32_t DefaultProgressMonitor::percentageOf(int32_t value) const {
  if (value <= minimum_) return 0;
  // These two exits also keep a zero range from reaching the division. Below the maximum the
  // result stays under 100: 299 of 300 gives 99.
  if (value >= maximum_) return 100;
  // Wide product: a large count must not overflow on its way to a percentage.
  return static_cast<int32_t>((int64_t{value} - minimum_) * 100 / range_);
}

void DefaultProgressMonitor::setProgress(int32_t value) {
  const int32_t percentage = percentageOf(value);
  current_ = percentage;
  if (percentage == lastReported_) return;
  lastReported_ = percentage;
  if (listener_) listener_->setProgress(this, percentage);
  if (!done_ && value >= maximum_) done();
}

void DefaultProgressMonitor::done() {
  // Set before the report, so setProgress() does not call done() again.
  done_ = true;
  setProgress(maximum_);
}

void DefaultProgressMonitor::start() {
  done_ = false;
  lastReported_ = -1;
  setProgress(minimum_);
}
