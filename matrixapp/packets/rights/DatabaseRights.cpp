/*
 * Moves a user's rights in packets of at most 20 servers and applies each one as it arrives.
 * process() passes every admitted packet to PersistDB with its last flag; only the last one can
 * lead to a hand-over to the cluster and an answer. The hand-over builds a DatabaseRightsNetZor
 * from the entries of this packet and gives it to ReplicationControl.
 */
#include "matrixapp/packets/rights/DatabaseRights.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/rights/DatabaseRightsNet.h"
#include "matrixapp/packets/rights/RightsSends.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseRights::DatabaseRights(const Uid& destination, const WideName& user, bool last,
                               RightsEntries::Map rights)
    : UidPacket(kApplicationAddress, kCommand),
      user_(user),
      last_(last),
      rights_(std::move(rights)) {
  // rights_ is filled by now, so the length is final: 3 servers give 52 + 10 * 3 = 82.
  setLength(getSize());
  setUids(destination);
}

DatabaseRights::DatabaseRights(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)),
      last_(receivedByte(bytes, size, kLastOffset) != 0) {
  parseHeaderAndUids(bytes, size);
  // The count byte can claim up to 255 entries; the cap holds the list to 20, and read() lowers it
  // further to what was received whole.
  const size_t count = std::min<size_t>(receivedByte(bytes, size, kCountOffset), kMaxServers);
  rights_ = RightsEntries::read(bytes, size, kEntriesOffset, count);
}

size_t DatabaseRights::getSize() const {
  return kEntriesOffset + RightsEntries::kEntrySize * rights_.size();
}

void DatabaseRights::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  out[kLastOffset] = last_ ? 1 : 0;
  out[kCountOffset] = static_cast<uint8_t>(rights_.size());
  RightsEntries::write(rights_, out + kEntriesOffset);
}

void DatabaseRights::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseRights : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: User[" << user_ << "] IsLastPkt[" << (last_ ? "TRUE" : "FALSE") << "] ThisPkt["
      << std::dec << rights_.size() << "] Rights->\n";
  RightsEntries::print(out, rights_);
}

int DatabaseRightsZor::process() {
  bool result = false;
  if (ChangeRule::allows(*this, "DatabaseRightsZor::process()")) {
    PersistDB& persist = PersistDB::instance();
    result = persist.setUserRights(source(), user(), rights(), last());
    const bool fromStation = source().family() == DeviceFamily::USER_STATION;
    if (result && last() && !DynamicDB::instance().isCommissioning() &&
        (persist.isMaster() || fromStation))
      handOnToCluster();
  }
  // An earlier packet gets no answer, even when refused or failed; its result goes only to the
  // caller.
  if (!last()) return result;
  RightsSends::instance().replyUserRights(port(), source(), user(), result);
  if (user() == WideName(DatabaseDeleteUser::kSnmpUser))
    UserSends::instance().sendSnmpUserEvent(source());
  return result;
}

// Only server-pod rights are the cluster's; the rest stay on this unit.
void DatabaseRightsZor::handOnToCluster() const {
  RightsEntries::Map pods;
  for (const auto& [server, right] : rights()) {
    const DeviceFamily family = server.family();
    // Both pod families count; an entry of another family is left out of the copy, while rights()
    // keeps it.
    if (family == DeviceFamily::SERVER_POD || family == DeviceFamily::SERVER_POD_ALT)
      pods[server] = right;
  }
  ReplicationControl::instance().process(
      std::make_unique<DatabaseRightsNetZor>(source(), user(), std::move(pods)));
}
