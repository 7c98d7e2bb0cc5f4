// The unit's own system-information block list, as the switch sends it to
// peers and stations: hardware, firmware, FPGA subsystems, identity with the
// own and master IP addresses, the 16-port extension and the capabilities.
// Not thread-safe: the owner guards it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/Uid.h"
#include "platform/DeviceRequests.h"

class SysInfoBlock {
 public:
  static constexpr size_t kMaxSize = 90;

  // Encodes the block list for the unit's device information and `uid`
  // (90, 86 or 78 bytes by port count), with the local IP address filled in.
  void build(const platform::DeviceInfo& deviceInfo, bool fourPortUnit, const Uid& uid);
  // Writes the current local IP address into both own address fields; one
  // critical line, fields unchanged, when it cannot be determined.
  void fillLocalIpAddress();
  // The master's address, most significant byte first.
  void setMasterAddress(uint32_t address);

  const uint8_t* data() const { return bytes_; }
  size_t length() const { return length_; }

 private:
  uint8_t bytes_[kMaxSize] = {};
  size_t length_ = 0;
  size_t ipAddressOffset_ = 0;
  size_t masterAddressOffset_ = 0;
};
