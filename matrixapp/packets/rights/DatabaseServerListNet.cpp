/*
 * Packs a server list of variable length into one packet and reads it back, without a count field:
 * sender and receiver both tie the number of entries to the length. A received list is only
 * acknowledged, so process() works without looking at servers_.
 */
#include "matrixapp/packets/rights/DatabaseServerListNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/rights/RightsSends.h"

DatabaseServerListNet::DatabaseServerListNet(const Uid& destination, ServerEntries servers)
    : servers_(std::move(servers)) {
  setType(kCommand);
  // Uses the list just moved in: 2 servers give 20 + 38 * 2 = 96.
  setExtendedLength(getSize());
  setUids(destination);
}

DatabaseServerListNet::DatabaseServerListNet(const Uid& destination, const Uid& source,
                                             ServerEntries servers)
    : servers_(std::move(servers)) {
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination, source);
}

DatabaseServerListNet::DatabaseServerListNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  // A packet with no room past the header leaves servers_ empty; 100 bytes give (100 - 20) / 38 =
  // 2 entries, the last 4 bytes unread.
  if (size > kUidHeaderSize)
    servers_.read(bytes, size, kUidHeaderSize, (size - kUidHeaderSize) / ServerEntries::kEntrySize);
}

size_t DatabaseServerListNet::getSize() const {
  return static_cast<uint16_t>(kUidHeaderSize + ServerEntries::kEntrySize * servers_.size());
}

void DatabaseServerListNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  servers_.write(out + kUidHeaderSize);
}

void DatabaseServerListNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseServerListNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info " << std::dec << servers_.size() << " Servers->\n";
  for (size_t i = 0; i < servers_.size(); ++i)
    out << " [" << i + 1 << "]ServerName[" << servers_.names[i] << "]UID[" << servers_.uids[i]
        << "\n";
}

int DatabaseServerListNetZor::process() {
  RightsSends::instance().replyGotServerList(port(), source(), true);
  return 1;
}
