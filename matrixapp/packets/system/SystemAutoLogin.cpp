/*
 * Carries the auto-login setting between its packet bytes and an action and a flag, and prints it.
 * Both fields are set at construction and have no setters.
 */
#include "matrixapp/packets/system/SystemAutoLogin.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/system/SystemNames.h"

SystemAutoLogin::SystemAutoLogin(const Uid& destination, uint32_t action, bool autoLogin)
    : UidPacket(kApplicationAddress, kCommand), action_(action), autoLogin_(autoLogin) {
  setLength(kSize);
  setUids(destination);
}

// The flag byte is reduced to a bool here, so a received 5 reads as true and byteize() writes it
// back as 1.
SystemAutoLogin::SystemAutoLogin(const uint8_t* bytes, size_t size)
    : action_(receivedByte(bytes, size, kActionOffset)),
      autoLogin_(receivedByte(bytes, size, kAutoLoginOffset) != 0) {
  parseHeaderAndUids(bytes, size);
}

void SystemAutoLogin::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kActionOffset] = static_cast<uint8_t>(action_);
  out[kAutoLoginOffset] = autoLogin_ ? 1 : 0;
}

void SystemAutoLogin::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemAutoLogin          : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: Action[" << SystemNames::action(action_) << "]AutoLogin is ["
        << SystemNames::flag(autoLogin_) << "]";
  out << "\n";
}
