/*
 * Packs up to five servers with their names into a packet of fixed size and reads them back.
 * Unused entry space is sent as zeros, so the receiver goes by the count byte, not by the length.
 */
#include "matrixapp/packets/rights/DatabaseServerList.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"

DatabaseServerList::DatabaseServerList(const Uid& destination, bool last, ServerEntries servers)
    : UidPacket(kApplicationAddress, kCommand), last_(last), servers_(std::move(servers)) {
  setLength(kSize);
  setUids(destination);
}

DatabaseServerList::DatabaseServerList(const uint8_t* bytes, size_t size)
    : last_(receivedByte(bytes, size, kLastOffset) != 0) {
  parseHeaderAndUids(bytes, size);
  // A count byte of 9 is cut to 5, and read() then takes only entries received whole.
  servers_.read(bytes, size, kEntriesOffset,
                std::min<size_t>(receivedByte(bytes, size, kCountOffset), kMaxServers));
}

void DatabaseServerList::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  // Clears up to the end, 22 + 38 * 5 = 212, before the fields go in; run after them it would wipe
  // them.
  std::fill(out + kLastOffset, out + kSize, 0);
  out[kLastOffset] = last_ ? 1 : 0;
  out[kCountOffset] = static_cast<uint8_t>(servers_.size());
  servers_.write(out + kEntriesOffset);
}

void DatabaseServerList::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseServerList : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: IsLastPkt[" << (last_ ? "TRUE" : "FALSE") << "] ThisPkt[" << std::dec
      << servers_.size() << "] Servers->\n";
  for (size_t i = 0; i < servers_.size(); ++i)
    out << " [" << i + 1 << "]Name[" << servers_.names[i] << "]Uid" << servers_.uids[i] << "\n";
}
