// The unit at the far end of one or more data links: identity, name, system
// information and how many Links lead to it. Touched only under the device
// database's lock.
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/SystemInformation.h"

class Device {
 public:
  enum Flags : uint32_t { NAME_KNOWN = 1, SYSINFO_KNOWN = 2 };

  explicit Device(const Uid& uid) : uid_(uid) {}

  const Uid& uid() const { return uid_; }
  const WideName& name() const { return name_; }
  void setName(const WideName& name);
  const SystemInformation& systemInformation() const { return systemInformation_; }
  void setSystemInformation(const SystemInformation& info);
  uint32_t flags() const { return flags_; }
  bool isFullyKnown() const {
    return (flags_ & (NAME_KNOWN | SYSINFO_KNOWN)) == (NAME_KNOWN | SYSINFO_KNOWN);
  }

  int32_t linkCount() const { return linkCount_; }
  // Both guards print their message whatever the debug switches and leave
  // the count as it was.
  void incrementLinkCount();
  void decrementLinkCount();

 private:
  SystemInformation systemInformation_;
  WideName name_;
  Uid uid_;
  int32_t linkCount_ = 0;
  uint32_t flags_ = 0;
};

// "Dev[uid][name] C[n]] Sw[app] Hw[X] Bt[boot]" and a line end.
std::ostream& operator<<(std::ostream& out, const Device& device);
