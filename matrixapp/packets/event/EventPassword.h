// A user's password changed (0x93, 149 bytes): type (48 "PASSWORD"), user
// name (21-50), old password (51-80), new password (81-110), the user
// station's Uid (111-118) and who made the change (119-148). Only received;
// the passwords are never printed.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/event/EventPacket.h"

class EventPassword : public EventPacket {
 public:
  static constexpr uint8_t kCommand = 0x93;
  static constexpr size_t kSize = 149;

  EventPassword(const Uid& destination, uint32_t type, const WideName& user,
                const WideName& oldPassword, const WideName& newPassword, const Uid& station,
                const WideName& changedBy);
  // From `size` (at least 4) received bytes.
  EventPassword(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const Uid& station() const { return station_; }
  const WideName& changedBy() const { return changedBy_; }

  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 21;
  static constexpr size_t kOldPasswordOffset = 51;
  static constexpr size_t kNewPasswordOffset = 81;
  static constexpr size_t kStationOffset = 111;
  static constexpr size_t kChangedByOffset = 119;
  WideName user_;
  WideName oldPassword_;
  WideName newPassword_;
  Uid station_;
  WideName changedBy_;
};

class EventPasswordZor : public EventPassword {
 public:
  using EventPassword::EventPassword;
  int process() override { return 1; }
};
