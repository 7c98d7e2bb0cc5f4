// A progress listener whose overall percentage is the mean of the last
// percentages of the monitors that reported (integer division); it
// completes itself once the mean passes 99.
//
// Locking: mutex_ guards every field. setProgress() releases it before it
// calls the virtual setComplete(), so an override may take locks that are
// taken before this one elsewhere.
#pragma once

#include <mutex>
#include <unordered_map>

#include "matrixapp/update/ProgressListener.h"

class DefaultProgressListener : public ProgressListener {
 public:
  void reset() override;
  void setComplete() override;
  void setReportingEnabled() override;
  // Ignored once complete.
  void setProgress(const ProgressMonitor* monitor, int32_t percentage) override;
  int32_t getProgress() override;
  // `monitor`'s last percentage (0 when it has not reported), 100 once
  // the listener is complete.
  int32_t getProgress(const ProgressMonitor* monitor);
  bool isComplete();

 protected:
  // setComplete() of this class, for overrides and owners that must not
  // run the override again.
  void markComplete();

 private:
  std::mutex mutex_;
  std::unordered_map<const ProgressMonitor*, uint32_t> progress_;
  bool complete_ = false;
  uint32_t sum_ = 0;
  uint32_t overall_ = 0;
};
