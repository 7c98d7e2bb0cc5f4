/*
 * Carries a list of server Uids to delete and, on receipt, deletes them from the persistent
 * database. A successful deletion is passed to replication and announced to the stations; the
 * requester gets a reply either way.
 */
#include "matrixapp/packets/rights/DatabaseDeleteServers.h"

#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/rights/DatabaseDeleteServersNet.h"
#include "matrixapp/packets/rights/RightsCodes.h"
#include "matrixapp/packets/rights/RightsSends.h"

DatabaseDeleteServers::DatabaseDeleteServers(const Uid& destination,
                                             const std::vector<Uid>& servers)
    : UidPacket(kApplicationAddress, kCommand) {
  // A list that is too long is dropped whole, not cut. The length is set afterwards because
  // getSize() depends on the list.
  if (servers.size() <= kMaxServers) servers_ = servers;
  setLength(getSize());
  setUids(destination);
}

DatabaseDeleteServers::DatabaseDeleteServers(const uint8_t* bytes, size_t size) {
  parseHeaderAndUids(bytes, size);
  // Neither the length byte nor the received size is exceeded. With 39 bytes, (39 - 20) / 8 gives
  // two Uids and the last three bytes are ignored. The check below keeps the unsigned subtraction
  // from wrapping.
  const size_t length = std::min(size, size_t{bytes[2]} + 3);
  if (length > kUidHeaderSize)
    servers_ = UidEntries::read(bytes, length, kUidHeaderSize,
                                std::min((length - kUidHeaderSize) / 8, kMaxServers));
}

size_t DatabaseDeleteServers::getSize() const { return kUidHeaderSize + 8 * servers_.size(); }

void DatabaseDeleteServers::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  UidEntries::write(servers_, out + kUidHeaderSize);
}

void DatabaseDeleteServers::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseDeleteServers : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: " << std::dec << servers_.size() << " Servers->\n";
  UidEntries::print(out, servers_);
}

int DatabaseDeleteServersZor::process() {
  bool result = false;
  // If one of these conditions fails, the database is not touched and result stays false.
  if (source().family() == DeviceFamily::USER_STATION &&
      DynamicDB::instance().isKivSidePort(port()) && !DynamicDB::instance().isCommissioning() &&
      !servers().empty())
    result = PersistDB::instance().deleteServers(servers());
  if (result)
    ReplicationControl::instance().process(
        std::make_unique<DatabaseDeleteServersNetZor>(source(), servers()));
  RightsSends& sender = RightsSends::instance();
  sender.replyDeletedServers(port(), source(), result);
  if (result) sender.tellStationsServersRemoved(servers(), port());
  return result;
}
