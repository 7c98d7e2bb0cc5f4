// The unit's own drivers, one request each on a device opened for it:
// "/dev/di" (device information), "/dev/zor" (data links, reboot) and
// "/dev/fpga". Stateless; every failure is traced under its debug switch
// with the text of the ZorApp member that asks for it.
#pragma once

#include "platform/DeviceRequests.h"

class UnitDrivers {
 public:
  // Port counts and revisions; all zero and false when the driver cannot be
  // opened or read.
  [[nodiscard]] static bool readDeviceInfo(platform::DeviceInfo& info);
  // Data links: all off, or on for the server side (and the user side too).
  [[nodiscard]] static bool setLinks(bool on, bool userSideToo);
  [[nodiscard]] static bool isFpgaLoaded();
  [[nodiscard]] static bool reboot();
};
