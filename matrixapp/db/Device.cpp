/*
 * Records what becomes known about a unit, setting a flag with each fact so that isFullyKnown()
 * can tell when both have arrived, and keeps the link count from leaving its range.
 */
#include "matrixapp/db/Device.h"

#include <climits>

#include "matrixapp/base/Debug.h"

void Device::setName(const WideName& name) {
  name_ = name;
  flags_ |= NAME_KNOWN;
}

void Device::setSystemInformation(const SystemInformation& info) {
  systemInformation_ = info;
  flags_ |= SYSINFO_KNOWN;
}

void Device::incrementLinkCount() {
  // Signed overflow is undefined, so the test comes before the increment.
  if (linkCount_ == INT32_MAX) {
    writeDiagLine("Device::incrementLinkCount: overflow detected");
    return;
  }
  ++linkCount_;
}

void Device::decrementLinkCount() {
  if (linkCount_ == 0) {
    writeDiagLine("Device::decrementLinkCount: underflow detected");
    return;
  }
  --linkCount_;
}

std::ostream& operator<<(std::ostream& out, const Device& d) {
  const SystemInformation& info = d.systemInformation();
  // Board 2 prints as C; the closing std::dec undoes std::hex for later output.
  out << "Dev" << d.uid() << "[" << d.name() << "] C[" << std::dec << d.linkCount() << "]"
      << "] Sw[" << std::hex << info.applicationVersion() << "] Hw["
      << static_cast<char>('A' + info.board()) << "] Bt[" << info.bootVersion() << "]" << std::dec
      << std::endl;
  return out;
}
