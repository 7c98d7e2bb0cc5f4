/*
 * Each call opens its driver, sends one request and closes it again, so no descriptor outlives a
 * call. requestOnDevice() does this for all the drivers and keeps a failed open apart from a
 * failed request. requestOnSwitch() narrows that to true or false for the link and reboot
 * requests.
 */
#include "matrixapp/app/UnitDrivers.h"

#include <fcntl.h>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

namespace {

const char* const kZorDevice = "/dev/zor";
const char* const kDiDevice = "/dev/di";
const char* const kFpgaDevice = "/dev/fpga";
// Differs from the -1 of a failed ioctl, so callers can tell which step failed and trace only the
// request failure themselves.
constexpr int kOpenFailed = -2;

void traceFailure(const char* text) { DIAG_IF(CRITICAL_ERRORS) << text; }

// One request on a device opened for it: the result, or kOpenFailed when the
// device could not be opened (openFailure traced under `sw`).
int requestOnDevice(const char* device, int flags, unsigned long request, long value, void* record,
                    const char* openFailure, uint32_t sw = CRITICAL_ERRORS) {
  platform::Env& env = platform::env();
  int fd = env.open(device, flags);
  if (fd < 0) {
    DIAG_IF(sw) << openFailure;
    return kOpenFailed;
  }
  // A record is passed by pointer for the driver to fill; without one the plain value is the
  // argument.
  int result = record ? env.ioctl(fd, request, record)
                      : env.ioctlValue(fd, request, static_cast<unsigned long>(value));
  env.close(fd);
  return result;
}

// One request on the switch driver: false, traced, when the device could not
// be opened or the request failed.
bool requestOnSwitch(unsigned long request, long value, const char* openFailure,
                     const char* requestFailure) {
  int result = requestOnDevice(kZorDevice, O_WRONLY, request, value, nullptr, openFailure);
  if (result == kOpenFailed) return false;
  if (result < 0) {
    traceFailure(requestFailure);
    return false;
  }
  return true;
}

}  // namespace

bool UnitDrivers::readDeviceInfo(platform::DeviceInfo& info) {
  // The driver fills a local record, so the caller gets either a complete answer or zeros, never a
  // half-filled one.
  platform::DeviceInfo read{};
  int result = requestOnDevice(kDiDevice, O_RDONLY, platform::req::kDiGetDeviceInfo, 0, &read,
                               "ZorApp::readDeviceInfo() -  Failed to open the device info driver");
  if (result == kOpenFailed) {
    info = platform::DeviceInfo{};
    return false;
  }
  if (result < 0) {
    traceFailure("ZorApp::readDeviceInfo() - Failed to read the type and port info ");
    info = platform::DeviceInfo{};
    return false;
  }
  info = read;
  return true;
}

bool UnitDrivers::setLinks(bool on, bool userSideToo) {
  // Switching off covers both sides, whatever userSideToo says.
  unsigned long request = !on           ? platform::req::kZorAllLinksOff
                          : userSideToo ? platform::req::kZorAllLinksOn
                                        : platform::req::kZorServerLinksOn;
  return requestOnSwitch(request, on ? 1 : 0, "ZorApp::setLUMOComms() - error opening",
                         "ZorApp::setLUMOComms() - ioctl error");
}

bool UnitDrivers::isFpgaLoaded() {
  int result = requestOnDevice(kFpgaDevice, O_WRONLY, platform::req::kFpgaIsLoaded, 0, nullptr,
                               "ZorApp::isFpgaLoaded() - open fpga device failed ", TRIGGER);
  // kOpenFailed is nonzero and would otherwise count as loaded in the last line.
  if (result == kOpenFailed) return false;
  if (result == -1) traceFailure("ZorApp::isFpgaLoaded() - ioctl error ");
  return result != 0;
}

bool UnitDrivers::reboot() {
  return requestOnSwitch(platform::req::kZorReboot, 0, "ZorApp::rebootSystem() - error opening",
                         "ZorApp::rebootSystem  - ioctl");
}
