/*
 * Packs server Uids into a packet, unpacks them from received bytes, and carries out the deletion
 * they ask for. Both constructors fill servers_, which getSize(), byteize() and print() then read,
 * so the length in the header and the bytes written come from the same list. process() changes the
 * database first and reports afterwards.
 */
#include "matrixapp/packets/rights/DatabaseDeleteServersNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/rights/NetChangeRule.h"
#include "matrixapp/packets/rights/RightsCodes.h"
#include "matrixapp/packets/rights/RightsSends.h"

DatabaseDeleteServersNet::DatabaseDeleteServersNet(const Uid& destination,
                                                   const std::vector<Uid>& servers)
    : servers_(servers) {
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination);
}

DatabaseDeleteServersNet::DatabaseDeleteServersNet(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  // Without this check a packet shorter than the header would make the unsigned subtraction wrap;
  // 40 bytes give (40 - 20) / 8 = 2 Uids, the last 4 bytes unread.
  if (size > kUidHeaderSize)
    servers_ = UidEntries::read(bytes, size, kUidHeaderSize, (size - kUidHeaderSize) / 8);
}

size_t DatabaseDeleteServersNet::getSize() const {
  return static_cast<uint16_t>(kUidHeaderSize + 8 * servers_.size());
}

void DatabaseDeleteServersNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  UidEntries::write(servers_, out + kUidHeaderSize);
}

void DatabaseDeleteServersNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseDeleteServersNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: " << std::dec << servers_.size() << " Servers->\n";
  UidEntries::print(out, servers_);
}

int DatabaseDeleteServersNetZor::process() {
  bool result = false;
  if (NetChangeRule::allows(*this, "DatabaseDeleteServersNetZor::process()")) {
    PersistDB& persist = PersistDB::instance();
    result = persist.deleteServers(servers());
    if (result && persist.isMaster()) setReplicate(true);
  }
  RightsSends& sender = RightsSends::instance();
  // Also reached after a refusal, when result is still false, so the sender is answered either
  // way.
  sender.replyDeletedServers(port(), source(), result);
  if (result) sender.tellStationsServersRemoved(servers(), RightsSends::kAllStations);
  return result;
}
