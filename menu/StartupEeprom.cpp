#include "menu/StartupEeprom.h"

#include <fcntl.h>

#include "lib/Exception.h"
#include "lib/Sys.h"
#include "menu/EepromAccess.h"

namespace {
const char kDriverBusy[] = "eeprom driver busy waiting 100ms...";
constexpr uint8_t kRecoveryFlag = 1;
}  // namespace

bool eepromRecovery() {
  bool written = false;
  try {
    EepromAccess eeprom(O_WRONLY, kDriverBusy);
    written = eeprom.seek(kRecoveryFlagOffset) && eeprom.write(&kRecoveryFlag, 1);
    if (written) {
      classlib::Sys::out->print("eepromRecovery was successful");
      classlib::Sys::out->println();
    }
  } catch (classlib::Exception* e) {
    delete e;  // the console is gone: the flag is all that counts
  }
  return written;
}
