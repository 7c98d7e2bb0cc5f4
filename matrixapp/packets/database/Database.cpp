/*
 * Encodes, decodes and prints the one-purpose database request; the purpose is held as 32 bits but
 * travels as one byte.
 */
#include "matrixapp/packets/database/Database.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/database/DatabaseCodes.h"

Database::Database(const Uid& destination, int32_t purpose)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose) {
  // The length and Uids are set here because writeHeaderAndUids() in byteize() takes no arguments.
  setLength(kSize);
  setUids(destination);
}

Database::Database(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)) {
  parseHeaderAndUids(bytes, size);
}

void Database::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
}

void Database::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " Database        : ")) return;
  printUids(out, mask);
  // An unknown purpose still prints, with empty brackets.
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << DatabasePurpose::name(purpose_) << "]";
  out << "\n";
}
