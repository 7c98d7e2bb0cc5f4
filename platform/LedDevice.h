// "/dev/led": the front-panel LED board. Layout: user-port LEDs from index
// 0, server-port LEDs from index 16, the power LED after them (index 16 +
// server_ports). Set writes a value into the driver's buffer, commit shows
// the buffer (var/state/leds, one line per LED: "<index> <value>"), clear
// zeroes the buffer. An index outside the board fails with EINVAL. A commit
// that shows nothing new is neither written nor logged.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/DeviceRequests.h"
#include "platform/SimDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

class LedDevice : public SimDevice {
 public:
  LedDevice(LogFile& log, const UnitConfig& config, std::string stateFile);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

  const LedBoardInfo& layout() const { return layout_; }

 private:
  int boardInfo(const IoctlArg& arg);
  int setBuffer(const IoctlArg& arg);
  int commit();
  int clear();

  std::string stateFile_;
  LedBoardInfo layout_;
  std::mutex lock_;  // guards the buffer and what was last committed
  std::optional<std::vector<uint32_t>> committed_;
  std::vector<uint32_t> buffer_;
};

}  // namespace platform
