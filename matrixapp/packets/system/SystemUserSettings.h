// A user's display settings (0x87, 69 bytes): action (20), the user's name
// (21-50) and the settings in their 7-byte form (51-57); 58-68 reserved.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/db/UserSettings.h"
#include "matrixapp/packets/UidPacket.h"

class SystemUserSettings : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x87;
  static constexpr size_t kSize = 69;

  SystemUserSettings(const Uid& destination, uint32_t action, const WideName& user,
                     const UserSettings& settings);
  // From `size` (at least 4) received bytes.
  SystemUserSettings(const uint8_t* bytes, size_t size);

  uint32_t action() const { return action_; }
  const WideName& user() const { return user_; }
  const UserSettings& settings() const { return settings_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // Without the information part there is no line end.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kActionOffset = 20;
  static constexpr size_t kUserOffset = 21;
  static constexpr size_t kSettingsOffset = 51;
  uint32_t action_ = 0;
  WideName user_;
  UserSettings settings_;
};

// SET stores the settings for the user and GET reads them, for a sender the
// change rule admits; every request is answered (a refused SET with result
// 0, a refused GET with the default settings). A stored SET outside
// commissioning is marked for replication when this switch is the master
// or a station sent it.
class SystemUserSettingsZor : public SystemUserSettings {
 public:
  using SystemUserSettings::SystemUserSettings;
  int process() override;
};
