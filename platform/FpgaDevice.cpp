/*
 * Answers two FPGA requests, one from the configuration and one by logging the data it is handed.
 * Both end in logged(), whose result goes back to the caller.
 */
#include "platform/FpgaDevice.h"

#include "platform/DeviceRequests.h"

namespace platform {

// The configuration is kept by reference and read again on each query, so it must outlive the
// device.
FpgaDevice::FpgaDevice(LogFile& log, const UnitConfig& config)
    : SimDevice("/dev/fpga", log), config_(config) {}

int FpgaDevice::ioctl(unsigned long request, const IoctlArg& arg) {
  switch (request) {
    case req::kFpgaIsLoaded:
      return logged("is loaded", config_.getInt("fpga_loaded", 1) != 0 ? 1 : 0);
    case req::kFpgaWriteRegister:
      return writeRegister(arg);
    default:
      return unknownRequest(request);
  }
}

int FpgaDevice::writeRegister(const IoctlArg& arg) {
  const auto* write = arg.record<FpgaRegisterWrite>();
  if (!write) return logged("write register", -1);
  std::string what =
      "write register=" + std::to_string(write->reg) + " length=" + std::to_string(write->length);
  if (write->length > 0 && write->data == nullptr) {
    errno = EFAULT;
    return logged(what, -1);
  }
  // At most 16 values are printed, while length= still shows the full count.
  for (uint32_t i = 0; i < write->length && i < 16; ++i) what += " " + hexText(write->data[i]);
  return logged(what, 0);
}

}  // namespace platform
