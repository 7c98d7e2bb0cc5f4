/*
 * Carries the question whether a number of records still fits in a table, and answers it on
 * receipt. The table code and the count are written by byteize() and read back by the receiving
 * constructor at the same offsets. process() then asks PersistDB and sends the answer to the
 * packet's source on the port it came in on.
 */
#include "matrixapp/packets/database/DatabaseClearRequired.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/database/DatabaseSends.h"

DatabaseClearRequired::DatabaseClearRequired(const Uid& destination, int32_t table,
                                             uint32_t records)
    : UidPacket(kApplicationAddress, kCommand), table_(table), records_(records) {
  setLength(kSize);
  setUids(destination);
}

DatabaseClearRequired::DatabaseClearRequired(const uint8_t* bytes, size_t size)
    : table_(receivedByte(bytes, size, kTableOffset)) {
  parseHeaderAndUids(bytes, size);
  // Highest byte first: 00 00 01 27 gives 0, 0, 1, then 1 * 256 + 0x27 = 295. This relies on
  // records_ starting at 0.
  for (size_t i = 0; i < 4; ++i)
    records_ = (records_ << 8) | receivedByte(bytes, size, kRecordsOffset + i);
}

void DatabaseClearRequired::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  out[kTableOffset] = static_cast<uint8_t>(table_);
  for (size_t i = 0; i < 4; ++i)
    out[kRecordsOffset + i] = static_cast<uint8_t>(records_ >> (24 - 8 * i));
}

void DatabaseClearRequired::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseClearRequired : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO)
    out << " Info: DatabaseType[" << DatabaseType::name(table_) << "] Records[" << std::dec
        << records_ << "]";
  out << "\n";
}

int DatabaseClearRequiredZor::process() {
  // Only USER selects the user table, so NODE and STATISTIC are answered from the rights table.
  const bool isUser = table() == DatabaseType::USER;
  const bool required = PersistDB::instance().isClearRequired(isUser, records());
  DatabaseSends::instance().replyClearRequired(port(), source(), isUser, required);
  return 1;
}
