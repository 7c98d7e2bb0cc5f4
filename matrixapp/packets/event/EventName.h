// A name that changed (0x92, 127 bytes): type (35 "NAME_UPDATED" for a
// server pod's name), the device's Uid (21-28), old name (29-58), new name
// (59-88), the user station's Uid (89-96) and the name of the user who made
// the change (97-126).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventName : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x92;
  static constexpr size_t kSize = 127;
  enum Type : uint32_t { USER_UPDATED = 32, USER_DELETED = 33, NEW_USER = 34, NAME_UPDATED = 35 };

  EventName(const Uid& destination, uint32_t type, const Uid& device, const WideName& oldName,
            const WideName& newName, const Uid& station, const WideName& changedBy);
  // From `size` (at least 4) received bytes.
  EventName(const uint8_t* bytes, size_t size);

  const Uid& device() const { return device_; }
  const WideName& oldName() const { return oldName_; }
  const WideName& newName() const { return newName_; }
  const Uid& station() const { return station_; }
  const WideName& changedBy() const { return changedBy_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kDeviceOffset = 21;
  static constexpr size_t kOldNameOffset = 29;
  static constexpr size_t kNewNameOffset = 59;
  static constexpr size_t kStationOffset = 89;
  static constexpr size_t kChangedByOffset = 97;
  Uid device_;
  WideName oldName_;
  WideName newName_;
  Uid station_;
  WideName changedBy_;
};

// Received: a NAME_UPDATED goes to device discovery, and is replicated to
// the cluster when this switch is the master or a station sent it. Other
// types do nothing.
class EventNameZor : public EventName {
 public:
  using EventName::EventName;
  int process() override;
};
