// What the port scanner tells device discovery: a port whose device was
// plugged in or pulled out, and the repeats for ports that make no progress.
// Discovery implements it; the scanner calls it from the thread that scans
// (the main thread's initial scans, then the hot-plug thread) and never
// holds a lock of its own across the call.
#pragma once

#include "matrixapp/base/PortNumbers.h"

class PortEvents {
 public:
  virtual void deviceConnected(PortNumber port) = 0;
  virtual void deviceDisconnected(PortNumber port) = 0;
  // A server port in discovery for more than 40 passes.
  virtual void sendGetComponentId(PortNumber port) = 0;
  // A user port in discovery for more than 150 passes (at most 4 times).
  virtual void retryDevicePing(PortNumber port) = 0;

 protected:
  ~PortEvents() = default;
};
