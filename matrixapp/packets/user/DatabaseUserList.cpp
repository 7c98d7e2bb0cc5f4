/*
 * Converts one fixed-size part of a user list between its fields and its bytes, handling the flag
 * and count here and leaving the entry layout to UserList.
 */
#include "matrixapp/packets/user/DatabaseUserList.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"

DatabaseUserList::DatabaseUserList(const Uid& destination, bool last, UserList users)
    : UidPacket(kApplicationAddress, kCommand), last_(last), users_(std::move(users)) {
  setLength(kSize);
  setUids(destination);
}

DatabaseUserList::DatabaseUserList(const uint8_t* bytes, size_t size)
    : last_(receivedByte(bytes, size, kLastOffset) != 0) {
  parseHeaderAndUids(bytes, size);
  // Limits the count to the three slots the packet has: a received 9 reads 3.
  const size_t count = std::min<size_t>(receivedByte(bytes, size, kCountOffset), kMaxUsers);
  users_.read(bytes, size, kEntriesOffset, count);
}

void DatabaseUserList::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Clears the unused slots too, as users_.write() fills only those with a user: with one user,
  // bytes 83 to 204 stay 0.
  std::fill(out + kLastOffset, out + kSize, 0);
  out[kLastOffset] = last_ ? 1 : 0;
  out[kCountOffset] = static_cast<uint8_t>(users_.size());
  users_.write(out + kEntriesOffset, kMaxUsers);
}

void DatabaseUserList::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseUserList : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: IsLastPkt[" << (last_ ? "TRUE" : "FALSE") << "] ThisPkt[" << std::dec
      << users_.size() << "] Users->\n";
  users_.print(out);
}
