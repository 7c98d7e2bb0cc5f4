// A TransferSendHandler that reports each new sector sent to a progress
// monitor as setProgress(sector + 1); a sector sent again is not reported
// again.
#pragma once

#include "matrixapp/update/engine/ProgressMonitor.h"
#include "matrixapp/update/engine/TransferSendHandler.h"

class MonitoredTransferSendHandler : public TransferSendHandler {
 public:
  using TransferSendHandler::TransferSendHandler;

  // Not owned; null for none (the default).
  void setProgressMonitor(ProgressMonitor* monitor) { monitor_ = monitor; }

 protected:
  void sectorSent(int sector) override;

 private:
  ProgressMonitor* monitor_ = nullptr;
  int lastSectorReported_ = -1;
};
