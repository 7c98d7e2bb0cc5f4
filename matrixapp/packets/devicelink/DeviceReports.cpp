#include "matrixapp/packets/devicelink/DeviceReports.h"

#include "matrixapp/base/Installed.h"
#include "matrixapp/packets/devicelink/DatabaseDeviceReports.h"

DeviceReports& DeviceReports::instance() {
  return Installed<DeviceReports>::getOr(
      []() -> DeviceReports* { return new DatabaseDeviceReports; });
}

DeviceReports* DeviceReports::install(DeviceReports* reports) {
  return Installed<DeviceReports>::exchange(reports);
}
