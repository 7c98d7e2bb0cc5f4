// What device discovery and the route handler tell the communications layer
// about a port: which device discovery found there (a pod or a switch on a
// server port is then polled as its family needs), that the port is empty
// again, or that a routed server port is to be polled at the fixed rate
// instead of backing off. CommsLinkStatus passes it to the communications
// controller; tests record it.
#pragma once

#include "matrixapp/base/PortNumbers.h"

class Uid;

class LinkStatus {
 public:
  virtual ~LinkStatus() = default;
  virtual bool setPortConnectedStatus(PortNumber port, const Uid& device) = 0;
  virtual bool clearPortConnectedStatus(PortNumber port) = 0;
  virtual void setKeepPolling(PortNumber port, bool on) = 0;
};
