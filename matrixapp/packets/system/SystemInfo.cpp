/*
 * Carries a unit's name and variable-length information list between bytes and fields, and passes
 * a received one to DeviceReports. The packet's size follows the list, so it differs from one
 * packet to the next.
 */
#include "matrixapp/packets/system/SystemInfo.h"

#include <algorithm>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"

SystemInfo::SystemInfo(const Uid& destination, const WideName& name, const SystemInformation& info)
    : UidPacket(kApplicationAddress, kCommand), name_(name), info_(info) {
  // info_ is already set when getSize() runs, so a list of 40 bytes gives a length of 90.
  setLength(getSize());
  setUids(destination);
}

SystemInfo::SystemInfo(const Uid& destination, const Uid& source, const WideName& name,
                       const SystemInformation& info)
    : UidPacket(kApplicationAddress, kCommand), name_(name), info_(info) {
  setLength(getSize());
  setUids(destination, source);
}

SystemInfo::SystemInfo(const uint8_t* bytes, size_t size)
    : name_(receivedName(bytes, size, kNameOffset)) {
  parseHeaderAndUids(bytes, size);
  // The size is compared before subtracting because size_t would wrap on a packet shorter than 50
  // bytes. A packet of 200 bytes offers min(150, 90) = 90.
  const size_t available = size > kListOffset ? std::min(size - kListOffset, kMaxListLength) : 0;
  // The offset is capped at `size` so that the pointer never goes beyond the end of a short
  // packet.
  if (info_.read(bytes + std::min(size, kListOffset), static_cast<int32_t>(available)) < 0)
    writeDiagLine("SystemInfo::setInfo: unexpected end of stream");
}

void SystemInfo::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  name_.toBytes(out + kNameOffset);
  const std::vector<uint8_t>& list = info_.rawList();
  if (list.empty()) {
    writeDiagLine("SystemInfo::byteize: insufficient buffer size");
    return;
  }
  std::memcpy(out + kListOffset, list.data(), list.size());
}

void SystemInfo::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemInfo          : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Name[" << name_ << "] " << info_;
  out << "\n";
}

int SystemInfoZor::process() {
  DeviceReports::instance().systemInfoReported(port(), name(), systemInformation());
  return 1;
}
