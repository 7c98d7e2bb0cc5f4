/*
 * Opens the EEPROM device in the constructor and closes it in the destructor; the calls between
 * check the descriptor first, so a failed open surfaces as false or -1.
 */
#include "menu/EepromAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include "lib/lang/Sys.h"
#include "platform/Env.h"

using classlib::String;

EepromAccess::EepromAccess(int flags, const String& busyMessage) {
  platform::Env& env = platform::env();
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    fd_ = env.open(kDevice, flags | O_CLOEXEC);
    if (fd_ >= 0) return;
    classlib::Sys::out->print(busyMessage + attempt);
    classlib::Sys::out->println();
    // The last failed try waits too, so giving up takes at least 10 x 10 = 100 ms.
    env.sleepMs(kRetryWaitMs);
  }
}

EepromAccess::~EepromAccess() {
  if (fd_ >= 0) platform::env().close(fd_);
}

bool EepromAccess::seek(off_t offset) {
  return fd_ >= 0 && platform::env().lseek(fd_, offset, SEEK_SET) == offset;
}

int EepromAccess::read(uint8_t* bytes, int count) {
  if (fd_ < 0) return -1;
  return static_cast<int>(platform::env().read(fd_, bytes, static_cast<size_t>(count)));
}

bool EepromAccess::write(const uint8_t* bytes, int count) {
  return fd_ >= 0 && platform::env().write(fd_, bytes, static_cast<size_t>(count)) == count;
}
