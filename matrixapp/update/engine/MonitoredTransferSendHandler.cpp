/*
 * Turns sent sectors into monitor progress, comparing each only with the last one reported.
 */
#include "matrixapp/update/engine/MonitoredTransferSendHandler.h"

void MonitoredTransferSendHandler::sectorSent(int sector) {
  if (monitor_ == nullptr || sector == lastSectorReported_) return;
  lastSectorReported_ = sector;
  monitor_->setProgress(sector + 1);
}
