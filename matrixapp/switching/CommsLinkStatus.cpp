/*
 * Hands each link status call to the CommsController installed at that moment; no state is kept
 * here, so a replaced controller takes effect with the next call.
 */
#include "matrixapp/switching/CommsLinkStatus.h"

#include "matrixapp/comms/CommsController.h"

bool CommsLinkStatus::setPortConnectedStatus(PortNumber port, const Uid& device) {
  return CommsController::instance().setPortConnectedStatus(port, device);
}

bool CommsLinkStatus::clearPortConnectedStatus(PortNumber port) {
  return CommsController::instance().clearPortConnectedStatus(port);
}

void CommsLinkStatus::setKeepPolling(PortNumber port, bool on) {
  CommsController::instance().setKeepPolling(port, on);
}
