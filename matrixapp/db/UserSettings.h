// Seven one-byte display settings of a user, with fixed defaults. The same
// 7-byte form is stored in the user record and carried by the user-settings
// packet; a byte of 0xFF in it reads as that field's default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class UserSettings {
 public:
  static constexpr size_t kSize = 7;

  UserSettings() = default;
  // From the 7-byte form.
  explicit UserSettings(const uint8_t* bytes);
  // Writes the 7-byte form (the low byte of flagPosition).
  void toBytes(uint8_t* bytes) const;

  bool operator==(const UserSettings& other) const;
  bool operator!=(const UserSettings& other) const { return !(*this == other); }

  uint8_t ScanDwellTime = 5;
  uint32_t flagPosition = 1;
  uint8_t tgtFlagMask = 7;
  uint8_t tgtFlagTime = 5;
  uint8_t tgtFlagColours = 0x91;
  uint8_t tgtFlagHotkey = 0;
  uint8_t multimediaSettings = 7;
};

// "ScanDwellTime[0x5] flag-position[0x1] ... multimediaSettings[0x7]" and a
// line end.
std::ostream& operator<<(std::ostream& os, const UserSettings& settings);
