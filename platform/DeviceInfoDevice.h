// "/dev/di": the DeviceInfo record (port counts and revisions from
// unit.conf: server_ports, station_ports, board_rev, and the optional
// sync_mux_fpga_rev, data_mux_fpga_rev, data_link_fpga_rev) and the two
// connectivity bitmaps, which follow the peers plugged into the link sockets
// (the first bitmap request starts the links; the record alone does not, so
// a process that only reads the port counts never takes the links), or the
// readings a test scripted (DeviceInfoScript). A bitmap read is logged only
// when the bitmap differs from the last one read (the port scanner reads
// them every 100 ms); a scripted failure is always logged.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/DataLinks.h"
#include "platform/DeviceInfoScript.h"
#include "platform/SimDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

class DeviceInfoDevice : public SimDevice {
 public:
  DeviceInfoDevice(LogFile& log, const UnitConfig& config, DataLinks& links,
                   DeviceInfoScript& script);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

 private:
  int deviceInfo(const IoctlArg& arg);
  int serverBitmap(const IoctlArg& arg);
  int stationBitmap(const IoctlArg& arg);
  void startLinks();
  // Whether `now` differs from `last`, which it then becomes.
  bool changed(std::optional<uint64_t>& last, uint64_t now);

  const UnitConfig& config_;
  DataLinks& links_;
  DeviceInfoScript& script_;
  std::mutex lock_;  // guards the two last readings
  std::optional<uint64_t> lastServerBitmap_;
  std::optional<uint64_t> lastStationBitmap_;
};

}  // namespace platform
