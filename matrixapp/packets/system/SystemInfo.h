// A unit's system information (0x8C, 50 + L bytes): its name (20-49) and
// from byte 50 its block list of L bytes (at most kMaxListLength). A list
// that does not parse leaves the packet without one; it is still built and
// acted on.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/db/SystemInformation.h"
#include "matrixapp/packets/UidPacket.h"

class SystemInfo : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x8C;
  static constexpr size_t kListOffset = 50;
  // The longest list the switch sends (its own) and parses from the wire.
  static constexpr size_t kMaxListLength = 90;

  // From the unit's own Uid, or from `source` (answering for a pod).
  SystemInfo(const Uid& destination, const WideName& name, const SystemInformation& info);
  SystemInfo(const Uid& destination, const Uid& source, const WideName& name,
             const SystemInformation& info);
  // From `size` (at least 4) received bytes.
  SystemInfo(const uint8_t* bytes, size_t size);

  const WideName& name() const { return name_; }
  const SystemInformation& systemInformation() const { return info_; }

  size_t getSize() const override { return kListOffset + info_.listLength(); }
  // Without a list only the first 50 bytes are written (with a line on
  // standard output).
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kNameOffset = 20;
  WideName name_;
  SystemInformation info_;
};

// Hands the name and information to discovery (DeviceReports) for the
// device on the port the packet came from.
class SystemInfoZor : public SystemInfo {
 public:
  using SystemInfo::SystemInfo;
  int process() override;
};
