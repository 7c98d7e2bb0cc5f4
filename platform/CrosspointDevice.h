// "/dev/ms": the crosspoint matrix. Each user-station input (kivSide, 0 to
// station_ports-1) feeds from at most one server output (cipSide, 0 to
// server_ports-1) with settings 1 (video) or 7 (video with keyboard and
// mouse). After every change the whole matrix is written to
// var/state/crosspoint, one line per input: "<station port> <server port or
// 0> <settings>". A record out of range fails with EINVAL; a change of pod
// on an input that is not connected changes nothing and succeeds.
#pragma once

#include <mutex>
#include <vector>

#include "platform/DeviceRequests.h"
#include "platform/SimDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

class CrosspointDevice : public SimDevice {
 public:
  CrosspointDevice(LogFile& log, const UnitConfig& config, std::string stateFile);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

 private:
  struct Input {
    int32_t cipSide = kNoOutput;
    int32_t settings = kSettingsNone;
  };

  int get(SwitchSettings& record);
  int add(const SwitchSettings& record);
  int remove(const SwitchSettings& record);
  int changePod(const SwitchSettings& record);
  bool validInput(int32_t kivSide) const;
  void saveLocked() const;
  static std::string describe(const char* what, const SwitchSettings& record);

  std::string stateFile_;
  std::mutex lock_;
  std::vector<Input> inputs_;
  int serverPorts_;
};

}  // namespace platform
