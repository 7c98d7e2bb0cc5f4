// "/dev/fpga": answers whether the FPGA is loaded (unit.conf fpga_loaded,
// default 1) and takes register writes (the debug trigger), which are
// logged and otherwise have no effect.
#pragma once

#include "platform/SimDevice.h"
#include "platform/UnitConfig.h"

namespace platform {

class FpgaDevice : public SimDevice {
 public:
  FpgaDevice(LogFile& log, const UnitConfig& config);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

 private:
  int writeRegister(const IoctlArg& arg);

  const UnitConfig& config_;
};

}  // namespace platform
