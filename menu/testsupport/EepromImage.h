// Test helper: bytes of a simulated unit's EEPROM image ("dev/i2c1a" in
// the unit folder), read and written in place as the programs see them.
#pragma once

#include <fstream>
#include <string>

namespace menu_testsupport {

inline std::string eepromBytes(const std::string& unitFolder, long offset, size_t count) {
  std::ifstream image(unitFolder + "/dev/i2c1a", std::ios::binary);
  image.seekg(offset);
  std::string bytes(count, '\0');
  image.read(&bytes[0], static_cast<std::streamsize>(count));
  return image ? bytes : std::string();
}

inline bool writeEepromBytes(const std::string& unitFolder, long offset, const std::string& bytes) {
  std::fstream image(unitFolder + "/dev/i2c1a", std::ios::in | std::ios::out | std::ios::binary);
  image.seekp(offset);
  image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(image.flush());
}

}  // namespace menu_testsupport
