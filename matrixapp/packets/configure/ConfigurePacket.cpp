/*
 * Gives the configure packets their common start: header, Uids and action byte. Derived classes
 * call the write and print helpers here first and then add their own fields.
 */
#include "matrixapp/packets/configure/ConfigurePacket.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/configure/ConfigureNames.h"

ConfigurePacket::ConfigurePacket(uint8_t command, size_t size, const Uid& destination,
                                 uint32_t action)
    : UidPacket(kApplicationAddress, command), action_(action) {
  setLength(size);
  setUids(destination);
}

ConfigurePacket::ConfigurePacket(const uint8_t* bytes, size_t size)
    : action_(receivedByte(bytes, size, kActionOffset)) {
  parseHeaderAndUids(bytes, size);
}

void ConfigurePacket::writeConfigureStart(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kActionOffset] = static_cast<uint8_t>(action_);
}

bool ConfigurePacket::printConfigureStart(std::ostream& out, uint32_t mask, const char* label,
                                          bool withAck) const {
  if (!printPrefix(out, mask, label)) return false;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return false;
  // The bracket is left open on purpose: the derived class begins its own part with "]", and does
  // so only when this returns true.
  out << " Info: Action[" << ConfigureNames::action(action_, withAck);
  return true;
}
