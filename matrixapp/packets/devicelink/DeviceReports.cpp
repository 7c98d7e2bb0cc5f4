/*
 * Keeps the current report receiver in the shared Installed slot, which instance() reads and
 * install() swaps.
 */
#include "matrixapp/packets/devicelink/DeviceReports.h"

#include "matrixapp/base/Installed.h"

DeviceReports& DeviceReports::instance() {
  return Installed<DeviceReports>::getOrDie("DeviceReports");
}

DeviceReports* DeviceReports::install(DeviceReports* reports) {
  return Installed<DeviceReports>::exchange(reports);
}
