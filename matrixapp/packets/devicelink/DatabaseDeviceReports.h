// Device reports without device discovery: every unit that identifies
// itself is recorded in the live device database on its port, with the
// name and system information it reports, so the switch knows its
// neighbours and can route to them and report them. A port that holds a
// device already keeps it. LEDs are left alone.
#pragma once

#include "matrixapp/packets/devicelink/DeviceReports.h"

class DatabaseDeviceReports : public DeviceReports {
 public:
  void zorReported(PortNumber port, PortNumber remotePort, const Uid& zor) override;
  void kivReported(PortNumber port, PortNumber remotePort, const Uid& kiv) override;
  void cipReported(PortNumber port, PortNumber remotePort, const Uid& cip) override;
  void systemInfoReported(PortNumber port, const WideName& name,
                          const SystemInformation& info) override;
  void cipNameReported(PortNumber port, const WideName& name) override;
  void zorNameReported(PortNumber port, const WideName& name) override;
  void kivNameReported(PortNumber port, const WideName& name) override;
  void retryDevicePing(PortNumber port) override;
  void startWink(PortNumber /*port*/, int /*pattern*/, bool /*markError*/) override {}
};
