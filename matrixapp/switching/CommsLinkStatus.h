// LinkStatus on the installed communications controller.
#pragma once

#include "matrixapp/switching/LinkStatus.h"

// Stateless adapter that lets code written against LinkStatus, such as DeviceDiscovery, work on
// the real communications controller.
class CommsLinkStatus : public LinkStatus {
 public:
  bool setPortConnectedStatus(PortNumber port, const Uid& device) override;
  bool clearPortConnectedStatus(PortNumber port) override;
  void setKeepPolling(PortNumber port, bool on) override;
};
