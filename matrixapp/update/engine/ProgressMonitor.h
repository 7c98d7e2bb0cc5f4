// Turns the progress of one device's update, counted in any unit (sectors,
// blocks of the update files), into whole percentages for a progress
// listener. The update engine reports each sector it sends with
// setProgress(sector + 1).
#pragma once

#include <cstdint>

class ProgressListener;

class ProgressMonitor {
 public:
  virtual ~ProgressMonitor() = default;

  // Not owned; may be null.
  virtual void setProgressListener(ProgressListener* listener) = 0;
  virtual void setMinimum(int32_t value) = 0;
  virtual void setMaximum(int32_t value) = 0;
  virtual void setProgress(int32_t value) = 0;
  virtual void done() = 0;
  virtual void start() = 0;
  virtual int32_t getMinimum() const = 0;
  virtual int32_t getMaximum() const = 0;
};
