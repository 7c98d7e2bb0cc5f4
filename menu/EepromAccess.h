// One use of the configuration EEPROM by the rule every EEPROM accessor of
// the console menu follows: open "/dev/i2c1a" with up to 10 tries, each
// failed one printed on standard output as the accessor's busy message and
// the try number (0 first) and followed by a 10 ms wait; then position at
// the field's absolute offset and move its bytes in one call. The
// descriptor is closed when the access ends.
//
// Nothing here throws: each accessor fails in its own way on a false result.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "lib/lang/String.h"

class EepromAccess {
 public:
  static constexpr const char* kDevice = "/dev/i2c1a";
  static constexpr int kOpenTries = 10;
  static constexpr int kRetryWaitMs = 10;

  // Opens with `flags` (O_RDONLY or O_WRONLY) by the rule above.
  EepromAccess(int flags, const classlib::String& busyMessage);
  EepromAccess(const EepromAccess&) = delete;
  EepromAccess& operator=(const EepromAccess&) = delete;
  ~EepromAccess();

  // False when no try opened the device.
  bool isOpen() const { return fd_ >= 0; }
  // Positions at `offset`; false when that fails.
  bool seek(off_t offset);
  // Up to `count` bytes in one call: the number read, -1 on failure.
  int read(uint8_t* bytes, int count);
  // Exactly `count` bytes in one call; false when the call fails or writes
  // fewer.
  bool write(const uint8_t* bytes, int count);

 private:
  int fd_ = -1;
};
