// Collects the percentages that progress monitors report for one update
// (one per monitor, the monitor being the key) into an overall percentage.
// Implementations are safe from any thread.
#pragma once

#include <cstdint>

class ProgressMonitor;

class ProgressListener {
 public:
  virtual ~ProgressListener() = default;

  // Forgets every monitor; the update is no longer complete.
  virtual void reset() = 0;
  // Marks the update complete: overall 100 %.
  virtual void setComplete() = 0;
  virtual void setReportingEnabled() = 0;
  // `monitor` (not owned; used only as a key) is now at `percentage`.
  virtual void setProgress(const ProgressMonitor* monitor, int32_t percentage) = 0;
  // The overall percentage.
  virtual int32_t getProgress() = 0;
};
