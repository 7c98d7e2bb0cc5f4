// Test helper: the unit identifier the SNMP tests give the menu, the
// notification the menu then sends the main application (a Control packet
// with purpose 83 after its pipe header, byte for byte), and a marker byte
// of the test's own written between the menu's messages, to show what came
// before and after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace menu_testsupport {

inline const std::string kUnitUidBytes("\x01\x1A\x0E\x00\x12\x34\x20\x00", 8);

inline const std::string kSnmpNotification =
    std::string("\x00\x00\x00\x0A\x01\x02\x00\x00\x00\x15", 10) + "\x60\x60\x12\x45" +
    kUnitUidBytes + std::string("\x01\x00\x00\x00\x00\x00\x77\x00\x53", 9);

// Writes "|" into the unit's pipe towards the main application; false on
// failure.
inline bool markMainAppPipe(const std::string& unitFolder) {
  const int fd = ::open((unitFolder + "/dev/serialToMainApp").c_str(), O_WRONLY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool written = ::write(fd, "|", 1) == 1;
  ::close(fd);
  return written;
}

}  // namespace menu_testsupport
