// "/dev/zor": switches the data links off, the server side on, or both
// sides on, and takes the reboot request, which is logged and never carried
// out.
#pragma once

#include "platform/DataLinks.h"
#include "platform/SimDevice.h"

namespace platform {

class UnitControlDevice : public SimDevice {
 public:
  UnitControlDevice(LogFile& log, DataLinks& links);
  int ioctl(unsigned long request, const IoctlArg& arg) override;

 private:
  int gate(const char* what, DataLinks::Gate gate, const IoctlArg& arg);

  DataLinks& links_;
};

}  // namespace platform
