// Holds off thread cancellation for a scope: for short file writes that must
// not stop half-way (a log line, a state file) when the calling thread is
// cancelled in one of their system calls.
#pragma once

#include <pthread.h>

namespace platform {

class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
  ~NoCancel() { pthread_setcancelstate(previous_, nullptr); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;

 private:
  int previous_ = PTHREAD_CANCEL_ENABLE;
};

}  // namespace platform
