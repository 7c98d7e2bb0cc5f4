/*
 * Carries out a received database request: process() picks the action by purpose, runs it and
 * sends the outcome to the request's source on the port it came in on. Requests reserved for one
 * machine compare the sender's TCP address with the Torvik or master address from PersistDB, and
 * clearing users, rights or nodes needs the consent of ChangeRule. The two list requests answer
 * with the list itself instead of a result byte. The state that is changed lives outside the
 * packet, in the database, keep-alive and replication singletons.
 */
#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/EventManager.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/net/SyncKeepAlive.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/database/Database.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/database/DatabaseSends.h"
#include "matrixapp/packets/database/ReplicationControl.h"
#include "matrixapp/packets/devicelink/DeviceReports.h"
#include "matrixapp/packets/rights/RightsSends.h"
#include "matrixapp/packets/user/UserSends.h"

namespace database_zor {
namespace {

constexpr const char* kWho = "DatabaseZor::process()";

}  // namespace
}  // namespace database_zor

// Returns 1 once a purpose has been handled, even when its reply carries 0 for failure; 0 is left
// for purposes that are not carried out, which get no reply.
int DatabaseZor::process() {
  const uint32_t peer = peerAddress();
  DatabaseSends& sender = DatabaseSends::instance();
  const PortNumber to = port();
  switch (purpose()) {
    case DatabasePurpose::START_COMMISION:
      sender.replyStartedCommission(to, source(), startCommission(peer));
      break;
    case DatabasePurpose::EXIT_COMMISION:
      sender.replyExitedCommission(to, source(), exitCommission());
      break;
    case DatabasePurpose::CLEAR_USERS:
      sender.replyUsersCleared(to, source(), clearUsers());
      break;
    case DatabasePurpose::CLEAR_SERVERS:
      sender.replyServersCleared(to, source(), 1);
      break;
    case DatabasePurpose::GET_USER_LIST:
      sendUserList();
      break;
    case DatabasePurpose::GET_SERVER_LIST:
      sendServerList();
      break;
    case DatabasePurpose::CLEAR_RIGHTS:
      sender.replyRightsCleared(to, source(), clearRights());
      break;
    case DatabasePurpose::START_DB_SYNC:
      sender.replyStartedDbSync(to, source(), startDbSync(peer));
      break;
    case DatabasePurpose::EXIT_DB_SYNC:
      Diag() << "MINI Sync end ";
      sender.replyExitedDbSync(to, source(), 1);
      break;
    case DatabasePurpose::GET_SYNC_STATUS:
      sender.replySyncStatus(to, source(), syncStatus(peer));
      break;
    case DatabasePurpose::GET_REPLICATION_STATUS:
      sender.replyReplicationStatus(to, source(), replicationStatus(peer));
      break;
    case DatabasePurpose::CLEAR_NODES:
      sender.replyNodesCleared(to, source(), clearNodes(peer));
      break;
    case DatabasePurpose::CLEAR_STATISTICS:
      Diag() << " DatabaseZor::process() DbPurpose not implemented yet";
      return 0;
    default:
      return 0;
  }
  return 1;
}

// Only a packet that came in over TCP has a peer address.
uint32_t DatabaseZor::peerAddress() const {
  // 0 stands for no known peer. The port is tested first, so Transmitter is asked only about
  // packets from the TCP port, and a failed lookup yields 0 whatever it left in the variable.
  uint32_t address = 0;
  if (port() != kTcpPort || !Transmitter::instance().peerAddress(source(), address)) return 0;
  return address;
}

uint8_t DatabaseZor::startCommission(uint32_t peer) {
  if (peer == 0) {
    DIAG_IF(CRITICAL_ERRORS)
        << "DatabaseZor::process() - Could not start sync keep alive mechanism";
    return 0;
  }
  DynamicDB& db = DynamicDB::instance();
  // Remembers whether this call is the one that enters commissioning, since only then may a
  // failure below clear the flag again.
  const bool wasClear = !db.isCommissioning();
  if (wasClear) db.setCommissioning(true);
  // The keep-alive is started even when commissioning is already on. Flag clear and start
  // succeeds: the answer is 1. Flag clear and start fails: the flag is cleared again and the
  // answer is 0. Flag already set: the answer is 0 whatever start returns, and the flag stays set.
  if (!SyncKeepAlive::instance().start(peer, SyncKeepAlive::kManagementPort) && wasClear) {
    db.setCommissioning(false);
    return 0;
  }
  return wasClear ? 1 : 0;
}

// The keep-alive stops before the flag is looked at, so a request outside commissioning still
// stops it and is answered 0.
uint8_t DatabaseZor::exitCommission() {
  SyncKeepAlive::instance().stop();
  DynamicDB& db = DynamicDB::instance();
  if (!db.isCommissioning()) return 0;
  db.setCommissioning(false);
  return 1;
}

uint8_t DatabaseZor::clearUsers() {
  // ChangeRule is asked first: when it refuses, the && skips the clear and the answer is 0.
  return ChangeRule::allows(*this, database_zor::kWho) && PersistDB::instance().clearUsers();
}

uint8_t DatabaseZor::clearRights() {
  return ChangeRule::allows(*this, database_zor::kWho) && PersistDB::instance().clearRights();
}

// Passwords go only to a sender that may change the users; anyone else
// gets the same list with the password fields zeroed.
void DatabaseZor::sendUserList() {
  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;
  // When the list cannot be read no reply goes out at all, though process() still returns 1.
  if (!PersistDB::instance().getUserList(names, priorities, passwords)) return;
  // One blank entry per name keeps the lists in step: 5 names still go with 5 password entries.
  if (!ChangeRule::allows(*this, database_zor::kWho)) passwords.assign(names.size(), WideName());
  UserSends::instance().sendUsers(port(), source(), names, priorities, passwords);
}

// To this unit: its pods and the remote ones, after which a station's own
// device event goes out again. To a connected pod (intercepted): the
// remote pods behind it, answered for it, only to the management software.
void DatabaseZor::sendServerList() {
  RightsSends& sender = RightsSends::instance();
  DynamicDB& db = DynamicDB::instance();
  std::vector<WideName> names;
  std::vector<Uid> uids;
  if (destination() == UnitIdentity::instance().uid() ||
      destination().family() == DeviceFamily::BROADCAST_THIS_SWITCH) {
    db.getServerList(names, uids);
    sender.sendServers(port(), source(), names, uids);
    if (source().family() == DeviceFamily::USER_STATION)
      DeviceReports::instance().resendDeviceEvent(port());
    return;
  }
  // A request for any other kind of unit is dropped without a reply.
  if (destination().family() != DeviceFamily::SERVER_POD) return;
  for (const CipEntry& cip : db.getRemoteCipsOfZor(destination())) {
    names.push_back(cip.name);
    uids.push_back(cip.uid);
  }
  sender.sendServers(port(), source(), destination(), names, uids);
}

uint8_t DatabaseZor::startDbSync(uint32_t peer) {
  Diag() << "MINI Sync in progress - clear the Rep Status of Torvik";
  if (!isPeer(peer, PersistDB::instance().getTorvikIp())) return 0;
  return ReplicationControl::instance().setTorvikReplicationStatus(true);
}

uint8_t DatabaseZor::syncStatus(uint32_t peer) {
  if (isPeer(peer, PersistDB::instance().getTorvikIp()))
    return ReplicationControl::instance().getSyncStatus();
  DIAG_IF(REPLICATION) << "GET SYNC STATUS received but not my Torvik";
  return SyncStatus::INVALID;
}

uint8_t DatabaseZor::replicationStatus(uint32_t peer) {
  if (isPeer(peer, PersistDB::instance().getMasterIp()))
    return ReplicationControl::instance().getReplicationStatus();
  DIAG_IF(CRITICAL_ERRORS) << "GET REP STATUS received but not my Master";
  return 0;
}

uint8_t DatabaseZor::clearNodes(uint32_t peer) {
  if (!isPeer(peer, PersistDB::instance().getTorvikIp())) {
    DIAG_IF(CRITICAL_ERRORS) << "CLEAR_NODES received but not my Torvik";
    return 0;
  }
  if (!ChangeRule::allows(*this, database_zor::kWho)) return 0;
  DIAG_IF(CRITICAL_ERRORS) << "I am a rogue Zor Torvik is clearing my cluster list";
  // The node list is cleared first because reloadNodeList() rebuilds the peers from it. The
  // outcome is kept so that the reply tells of the clear itself; the two steps after it run even
  // when it failed.
  const bool cleared = PersistDB::instance().clearNodes();
  EventManager::instance().reset();
  ReplicationControl::instance().reloadNodeList();
  return cleared;
}
