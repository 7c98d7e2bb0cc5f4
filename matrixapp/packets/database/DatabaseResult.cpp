/*
 * Converts the answer to a database request between its wire bytes and its two fields, purpose and
 * result, and prints both by name.
 */
#include "matrixapp/packets/database/DatabaseResult.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/database/DatabaseCodes.h"

DatabaseResult::DatabaseResult(const Uid& destination, int32_t purpose, uint8_t result)
    : UidPacket(kApplicationAddress, kCommand), purpose_(purpose), result_(result) {
  setLength(kSize);
  setUids(destination);
}

DatabaseResult::DatabaseResult(const uint8_t* bytes, size_t size)
    : purpose_(receivedByte(bytes, size, kPurposeOffset)),
      result_(receivedByte(bytes, size, kResultOffset)) {
  parseHeaderAndUids(bytes, size);
}

void DatabaseResult::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // One byte of the purpose travels, so a value above 255 would come back changed: 300 goes out as
  // 44.
  out[kPurposeOffset] = static_cast<uint8_t>(purpose_);
  out[kResultOffset] = result_;
}

void DatabaseResult::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseResult  : ")) return;
  printUids(out, mask);
  // The result byte cannot be named without the purpose, which decides how it is read.
  if (mask & PacketPrintMask::INFO)
    out << " Info: Purpose[" << DatabaseResultPurpose::name(purpose_) << "] Result["
        << DatabaseResultPurpose::resultName(purpose_, result_) << "]";
  out << "\n";
}
