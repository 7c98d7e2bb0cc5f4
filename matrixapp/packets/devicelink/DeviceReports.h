// What the receive actions tell device discovery: which unit answered on a
// port, a device's system information or name, a port to ping again, and a
// refused device's LED code. Discovery lives in a higher layer and
// start-up installs it here; without discovery, DatabaseDeviceReports
// records the devices in the live device database.
//
// Called on the dispatch thread.
#pragma once

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

class SystemInformation;

class DeviceReports {
 public:
  // LED codes of startWink.
  enum WinkPattern : int { SERVER_SIDE_TO_SERVER_SIDE = 3, REFUSED_DEVICE = 5 };

  virtual ~DeviceReports() = default;

  // Whether byte 0 of a device's Uid is 1, 2 or 3, as a device that may be
  // reported must have it.
  static bool hasValidFamilyByte(const Uid& uid) { return uid.byte(0) >= 1 && uid.byte(0) <= 3; }

  // The one installed; a use before start-up installed one ends the
  // process.
  static DeviceReports& instance();
  // Installs `reports` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static DeviceReports* install(DeviceReports* reports);

  // A unit of each family answered on `port`; `remotePort` is its own
  // number of the link.
  virtual void zorReported(PortNumber port, PortNumber remotePort, const Uid& zor) = 0;
  virtual void kivReported(PortNumber port, PortNumber remotePort, const Uid& kiv) = 0;
  virtual void cipReported(PortNumber port, PortNumber remotePort, const Uid& cip) = 0;
  // The device on `port` reported its name and system information; the
  // arguments stay the caller's.
  virtual void systemInfoReported(PortNumber port, const WideName& name,
                                  const SystemInformation& info) = 0;
  // A connected unit of each family on `port` answered with its name.
  virtual void cipNameReported(PortNumber port, const WideName& name) = 0;
  virtual void zorNameReported(PortNumber port, const WideName& name) = 0;
  virtual void kivNameReported(PortNumber port, const WideName& name) = 0;
  // The device on `port` did not identify itself yet: ping it again.
  virtual void retryDevicePing(PortNumber port) = 0;
  // A refused device: the port's LED winks `pattern` and, with
  // `markError`, the port is held in error.
  virtual void startWink(PortNumber port, int pattern, bool markError) = 0;
  // Sends the device event of the device on `port` again; false when
  // nothing was sent (the stand-in sends none).
  virtual bool resendDeviceEvent(PortNumber) { return false; }
};
