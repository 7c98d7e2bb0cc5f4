/*
 * Converts the display settings to and from their 7-byte form, compares them and prints them. The
 * byte order in the constructor and in toBytes() must stay the same, as stored records and packets
 * both use it.
 */
#include "matrixapp/db/UserSettings.h"

#include <algorithm>

namespace {
uint8_t orDefault(uint8_t stored, uint8_t fallback) { return stored == 0xFF ? fallback : stored; }
}  // namespace

UserSettings::UserSettings(const uint8_t* bytes) {
  // Built by the default constructor, so the fallbacks come from the initialisers in the class. A
  // setting of 0xFF does not survive a round trip: a stored ScanDwellTime of 0xFF reads as 5.
  const UserSettings defaults;
  ScanDwellTime = orDefault(bytes[0], defaults.ScanDwellTime);
  flagPosition = orDefault(bytes[1], static_cast<uint8_t>(defaults.flagPosition));
  tgtFlagMask = orDefault(bytes[2], defaults.tgtFlagMask);
  tgtFlagTime = orDefault(bytes[3], defaults.tgtFlagTime);
  tgtFlagColours = orDefault(bytes[4], defaults.tgtFlagColours);
  tgtFlagHotkey = orDefault(bytes[5], defaults.tgtFlagHotkey);
  multimediaSettings = orDefault(bytes[6], defaults.multimediaSettings);
}

void UserSettings::toBytes(uint8_t* bytes) const {
  bytes[0] = ScanDwellTime;
  bytes[1] = static_cast<uint8_t>(flagPosition);
  bytes[2] = tgtFlagMask;
  bytes[3] = tgtFlagTime;
  bytes[4] = tgtFlagColours;
  bytes[5] = tgtFlagHotkey;
  bytes[6] = multimediaSettings;
}

bool UserSettings::operator==(const UserSettings& other) const {
  uint8_t mine[kSize];
  uint8_t theirs[kSize];
  toBytes(mine);
  other.toBytes(theirs);
  // flagPosition is compared in full as well, because the byte form holds only its low byte: 1 and
  // 0x101 would look equal there.
  return flagPosition == other.flagPosition && std::equal(mine, mine + kSize, theirs);
}

std::ostream& operator<<(std::ostream& os, const UserSettings& s) {
  const auto flags = os.flags();
  // The casts make the one-byte fields print as numbers instead of characters.
  os << std::hex << "ScanDwellTime[0x" << unsigned(s.ScanDwellTime) << "] flag-position[0x"
     << s.flagPosition << "] tgtFlagMask[0x" << unsigned(s.tgtFlagMask) << "] tgtFlagTime[0x"
     << unsigned(s.tgtFlagTime) << "] tgtFlagColours[0x" << unsigned(s.tgtFlagColours)
     << "] tgtFlagHotkey[0x" << unsigned(s.tgtFlagHotkey) << "] multimediaSettings[0x"
     << unsigned(s.multimediaSettings) << "]\n";
  os.flags(flags);
  return os;
}
