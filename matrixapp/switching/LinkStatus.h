// What device discovery tells the communications layer about a port: which
// device it found there (a pod or a switch on a server port is then polled
// as its family needs), or that the port is empty again. CommsLinkStatus
// passes it to the communications controller; tests record it.
#pragma once

#include "matrixapp/base/PortNumbers.h"

class Uid;

class LinkStatus {
 public:
  virtual ~LinkStatus() = default;
  virtual bool setPortConnectedStatus(PortNumber port, const Uid& device) = 0;
  virtual bool clearPortConnectedStatus(PortNumber port) = 0;
};
