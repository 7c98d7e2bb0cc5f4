// A progress monitor that reports to its listener each time the whole
// percentage of its value between minimum and maximum changes, and marks
// itself done once the value reaches the maximum.
//
// No lock: used by the thread that updates the device and, to cancel, by
// the dispatch thread; the listener serialises what they share.
#pragma once

#include "matrixapp/update/engine/ProgressMonitor.h"

class DefaultProgressMonitor : public ProgressMonitor {
 public:
  void setProgressListener(ProgressListener* listener) override { listener_ = listener; }
  void setMinimum(int32_t value) override;
  void setMaximum(int32_t value) override;
  void setProgress(int32_t value) override;
  // Reports the maximum's percentage (100 %).
  void done() override;
  // Reports the minimum's percentage even when it was the last one.
  void start() override;
  int32_t getMinimum() const override { return minimum_; }
  int32_t getMaximum() const override { return maximum_; }

  int32_t currentPercentage() const { return current_; }
  bool isDone() const { return done_; }

 private:
  int32_t percentageOf(int32_t value) const;

  ProgressListener* listener_ = nullptr;
  int32_t minimum_ = 0;
  int32_t maximum_ = 0;
  int32_t range_ = 0;
  int32_t lastReported_ = -1;
  int32_t current_ = 0;
  bool done_ = false;
};
