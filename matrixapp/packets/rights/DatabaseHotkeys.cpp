/*
 * Carries a user's hotkeys as two lists, servers_ and hotkeys_, in which the same index belongs
 * together. Both constructors keep the lists equally long and no longer than 12, and byteize() and
 * print() rely on this when they walk them with one index. process() asks the change rule, stores
 * the pairs, decides on replication and then answers.
 */
#include "matrixapp/packets/rights/DatabaseHotkeys.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/rights/RightsCodes.h"
#include "matrixapp/packets/rights/RightsSends.h"

DatabaseHotkeys::DatabaseHotkeys(const Uid& destination, const WideName& user, uint16_t count,
                                 const std::vector<Uid>& servers,
                                 const std::vector<uint32_t>& hotkeys)
    : UidPacket(kApplicationAddress, kCommand), user_(user) {
  // The smallest of the four wins: a count of 5 with 3 servers and 4 hotkeys takes 3, so neither
  // copy below runs past the end of its list.
  const size_t taken = std::min({size_t{count}, servers.size(), hotkeys.size(), kMaxHotkeys});
  servers_.assign(servers.begin(), servers.begin() + static_cast<long>(taken));
  hotkeys_.assign(hotkeys.begin(), hotkeys.begin() + static_cast<long>(taken));
  setLength(kSize);
  setUids(destination);
}

DatabaseHotkeys::DatabaseHotkeys(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
  const size_t count = std::min<size_t>(receivedByte(bytes, size, kCountOffset), kMaxHotkeys);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kEntriesOffset + kEntrySize * i;
    // Stops at the first entry not received whole: with 70 bytes, entry 1 ends at 69 and is taken,
    // entry 2 would end at 78 and is not.
    if (at + kEntrySize > size) break;
    servers_.push_back(receivedUidAt(bytes, size, at));
    hotkeys_.push_back(bytes[at + 8]);
  }
}

void DatabaseHotkeys::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Has to come before the fields are written; it leaves the unused entries zero, as all 159 bytes
  // (51 + 9 * 12) go out whatever the count.
  std::fill(out + kUserOffset, out + kSize, 0);
  user_.toBytes(out + kUserOffset);
  out[kCountOffset] = static_cast<uint8_t>(servers_.size());
  for (size_t i = 0; i < servers_.size(); ++i) {
    uint8_t* entry = out + kEntriesOffset + kEntrySize * i;
    servers_[i].toBytes(entry);
    entry[8] = static_cast<uint8_t>(hotkeys_[i]);
  }
}

void DatabaseHotkeys::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseHotkeys : ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) {
    out << "Username:[" << user_ << "]\nNumHotkeys:[" << std::dec << servers_.size() << "]\n";
    for (size_t i = 0; i < servers_.size(); ++i)
      out << "[" << servers_[i] << "]" << hotkeyName(hotkeys_[i]) << "\n";
  }
  out << "\n";
}

int DatabaseHotkeysZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseHotkeysZor::process()")) {
    PersistDB& persist = PersistDB::instance();
    result = persist.setUserHotkeys(user(), servers(), hotkeys());
    const bool fromStation = source().family() == DeviceFamily::USER_STATION;
    // A unit that is not the master marks only what a station asked of it; changes from other
    // senders are stored there without the mark.
    if (result && !DynamicDB::instance().isCommissioning() && (persist.isMaster() || fromStation))
      setReplicate(true);
  }
  RightsSends::instance().replyUserHotkeys(port(), source(), user(), result);
  return result;
}
