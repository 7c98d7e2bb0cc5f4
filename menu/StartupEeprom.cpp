/*
 * Reads two EEPROM fields and writes a third, each function opening the device for itself and
 * seeking to its field first. The readers check the bytes before passing them on, and throw when
 * the seek fails or too few bytes arrive. eepromRecovery() reports such failures by its result
 * alone.
 */
#include "menu/StartupEeprom.h"

#include <fcntl.h>

#include <algorithm>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Sys.h"
#include "menu/EepromAccess.h"
#include "menu/LinuxAccountHandler.h"

namespace {
const char kDriverBusy[] = "eeprom driver busy waiting 100ms...";
const char kPasswordBusy[] = "readCryptedAdminPassword() - eeprom busy waiting 100ms";
constexpr uint8_t kRecoveryFlag = 1;
constexpr int kUnitUidLength = 8;

void printStartupLine(const char* text) {
  classlib::Sys::out->print(text);
  classlib::Sys::out->println();
}
}  // namespace

classlib::String readCryptedAdminPassword() {
  EepromAccess eeprom(O_RDONLY, kPasswordBusy);
  uint8_t bytes[LinuxAccountHandler::kCryptedLength];
  if (!eeprom.seek(kAdminPasswordOffset) ||
      eeprom.read(bytes, LinuxAccountHandler::kCryptedLength) !=
          LinuxAccountHandler::kCryptedLength)
    throw new classlib::IoException();
  classlib::String stored;
  for (uint8_t byte : bytes) stored.append(static_cast<char>(byte));
  // Thirteen 0xff bytes from a blank EEPROM, for example, end up as "".
  return LinuxAccountHandler::isCryptedPassword(stored) ? stored : classlib::String();
}

classlib::CorvaneUid readUnitUid() {
  EepromAccess eeprom(O_RDONLY, kDriverBusy);
  if (!eeprom.isOpen()) {
    printStartupLine("Could not open the eeprom driver");
    return classlib::CorvaneUid();
  }
  if (!eeprom.seek(kUnitUidOffset)) throw new classlib::IoException();
  uint8_t bytes[kUnitUidLength];
  // A negative count becomes 0 below, so a failed read is refused as an empty stream, just like a
  // short one.
  const int count = eeprom.read(bytes, kUnitUidLength);
  // The identifier reads them itself, and refuses fewer than it needs.
  classlib::ByteArrayInputStream stored(bytes, std::max(count, 0));
  classlib::CorvaneUid uid;
  uid.readFrom(stored);
  return uid;
}

bool eepromRecovery() {
  // Declared outside the try block, so that a write that succeeded still counts when printing the
  // message throws.
  bool written = false;
  try {
    EepromAccess eeprom(O_WRONLY, kDriverBusy);
    written = eeprom.seek(kRecoveryFlagOffset) && eeprom.write(&kRecoveryFlag, 1);
    if (written) printStartupLine("eepromRecovery was successful");
  } catch (classlib::Exception* e) {
    delete e;  // the console is gone: the flag is all that counts
  }
  return written;
}
