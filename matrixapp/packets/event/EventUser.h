// A user's login or logout (0x90, 89 bytes): type, user name (21-50), the
// user station's Uid (51-58) and name (59-88). The switch sends type 98 to
// the SNMP agent; received ones are only printed.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventUser : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x90;
  static constexpr size_t kSize = 89;

  EventUser(const Uid& destination, uint32_t type, const WideName& user, const Uid& station,
            const WideName& stationName);
  // From `size` (at least 4) received bytes.
  EventUser(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const Uid& station() const { return station_; }
  const WideName& stationName() const { return stationName_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 21;
  static constexpr size_t kStationOffset = 51;
  static constexpr size_t kStationNameOffset = 59;
  WideName user_;
  Uid station_;
  WideName stationName_;
};

class EventUserZor : public EventUser {
 public:
  using EventUser::EventUser;
  int process() override { return 1; }
};
