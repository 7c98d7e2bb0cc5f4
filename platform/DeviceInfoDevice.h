// "/dev/di": the DeviceInfo record (port counts and revisions from
// unit.conf: server_ports, station_ports, board_rev, and the optional
// sync_mux_fpga_rev, data_mux_fpga_rev, data_link_fpga_rev) and the two
// connectivity bitmaps, which follow the peers plugged into the link sockets
// (the first bitmap request starts the links; the record alone does not, so
// a process that only reads the port counts never takes the links).
#pragma once

#include "platform/DataLinks.h"
#include "platform/SimDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

class DeviceInfoDevice : public SimDevice {
 public:
  DeviceInfoDevice(LogFile& log, const UnitConfig& config, DataLinks& links);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

 private:
  int deviceInfo(const IoctlArg& arg);
  int serverBitmap(const IoctlArg& arg);
  int stationBitmap(const IoctlArg& arg);
  void startLinks();

  const UnitConfig& config_;
  DataLinks& links_;
};

}  // namespace platform
