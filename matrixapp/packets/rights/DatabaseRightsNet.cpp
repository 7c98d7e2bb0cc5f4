/*
 * Holds a user's complete rights list in one packet, so process() can settle the change in a
 * single call with no state kept between packets. An empty list is a request of its own: it
 * removes the user's rights instead of setting them. DatabaseRightsZor also builds this packet to
 * pass server-pod rights to the cluster.
 */
#include "matrixapp/packets/rights/DatabaseRightsNet.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/rights/NetChangeRule.h"
#include "matrixapp/packets/rights/RightsSends.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/UserSends.h"

DatabaseRightsNet::DatabaseRightsNet(const Uid& destination, const WideName& user,
                                     RightsEntries::Map rights)
    : user_(user), rights_(std::move(rights)) {
  setType(kCommand);
  setExtendedLength(getSize());
  setUids(destination);
}

DatabaseRightsNet::DatabaseRightsNet(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)) {
  parseHeaderAndUids(bytes, size);
  // Keeps the unsigned subtraction from wrapping on a short packet; 75 bytes give (75 - 50) / 10 =
  // 2 entries and 5 bytes are ignored.
  if (size > kEntriesOffset)
    rights_ = RightsEntries::read(bytes, size, kEntriesOffset,
                                  (size - kEntriesOffset) / RightsEntries::kEntrySize);
}

size_t DatabaseRightsNet::getSize() const {
  return static_cast<uint16_t>(kEntriesOffset + RightsEntries::kEntrySize * rights_.size());
}

void DatabaseRightsNet::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  RightsEntries::write(rights_, out + kEntriesOffset);
}

void DatabaseRightsNet::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " DatabaseRightsNet : ")) return;
  printUids(out, mask);
  if (!(mask & PacketPrintMask::INFO)) return;
  out << " Info: User[" << user_ << "] " << std::dec << rights_.size() << " Rights->\n";
  RightsEntries::print(out, rights_);
}

int DatabaseRightsNetZor::process() {
  bool result = false;
  if (NetChangeRule::allows(*this, "DatabaseRightsNetZor::process()")) {
    PersistDB& persist = PersistDB::instance();
    // setUserRights() gets true as its last flag because no further packet follows.
    result = rights().empty() ? persist.deleteUserRights(user())
                              : persist.setUserRights(source(), user(), rights(), true);
    // The sender's family plays no part here, unlike in DatabaseRightsZor: on a unit that is not
    // the master nothing is marked.
    if (result && persist.isMaster() && !DynamicDB::instance().isCommissioning())
      setReplicate(true);
  }
  RightsSends::instance().replyUserRights(port(), source(), user(), result);
  if (user() == WideName(DatabaseDeleteUser::kSnmpUser))
    UserSends::instance().sendSnmpUserEvent(source());
  return result;
}
