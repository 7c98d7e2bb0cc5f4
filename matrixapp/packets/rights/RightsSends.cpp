/*
 * Builds the family's answers, lists and events and passes each one to printAndSend for the given
 * port. Paired lists are compared before anything is built, and a list that fails its check is
 * logged and not sent, not even in part. For rights and servers the family of the destination Uid
 * picks the form: the management gets one long packet, others get slices with the last one
 * flagged. Nothing is kept between calls, so every call sends its whole sequence itself.
 */
#include "matrixapp/packets/rights/RightsSends.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/database/DatabaseSends.h"
#include "matrixapp/packets/event/EventDeviceMultiple.h"
#include "matrixapp/packets/rights/DatabaseHotkeys.h"
#include "matrixapp/packets/rights/DatabaseRights.h"
#include "matrixapp/packets/rights/DatabaseRightsNet.h"
#include "matrixapp/packets/rights/DatabaseServerList.h"
#include "matrixapp/packets/rights/DatabaseServerListNet.h"
#include "matrixapp/packets/rights/DatabaseUserData.h"

namespace rights_sends {
namespace {

// The event type that marks the listed devices as removed.
constexpr uint32_t kDeviceRemoved = 28;

// Whether a list of `count` entries paired with `other` may be sent.
bool listsFit(const char* who, const char* what, size_t count, size_t other) {
  // Equal lengths come first because callers cut both lists with the same indexes; a shorter
  // second list would be read past its end.
  if (count != other) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::" << who << "() - Error vectors size " << what << count
                             << " != " << other;
    return false;
  }
  // Exactly kMaxListed entries still pass, 1025 do not.
  if (count > RightsSends::kMaxListed) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::" << who << "() - Error size is " << count
                             << " out of bounds";
    return false;
  }
  return true;
}

// Copies the entries from `from` up to but not including `to`. Both lists are cut by the same
// bounds, so the caller must have checked them with listsFit. Equal bounds give an empty result.
ServerEntries serverSlice(const std::vector<WideName>& names, const std::vector<Uid>& uids,
                          size_t from, size_t to) {
  ServerEntries servers;
  servers.names.assign(names.begin() + static_cast<long>(from),
                       names.begin() + static_cast<long>(to));
  servers.uids.assign(uids.begin() + static_cast<long>(from), uids.begin() + static_cast<long>(to));
  return servers;
}

}  // namespace
}  // namespace rights_sends

void RightsSends::replyUserRights(PortNumber port, const Uid& destination, const WideName& user,
                                  bool ok) {
  // The answer holds just the purpose and the user, so success and failure differ in one byte: 2
  // or 3.
  printAndSend(
      DatabaseUserDataZor(
          destination, ok ? UserDataPurpose::GOT_RIGHTS : UserDataPurpose::ERROR_USER_RIGHTS, user),
      port);
}

void RightsSends::replyUserHotkeys(PortNumber port, const Uid& destination, const WideName& user,
                                   bool ok) {
  // The same packet type as for rights, with purposes 6 and 7, so the asker can tell which request
  // is answered.
  printAndSend(
      DatabaseUserDataZor(destination,
                          ok ? UserDataPurpose::GOT_HOTKEYS : UserDataPurpose::ERROR_HOTKEYS, user),
      port);
}

void RightsSends::sendGetUserRights(PortNumber port, const Uid& destination, const WideName& user) {
  printAndSend(DatabaseUserDataZor(destination, UserDataPurpose::GET_RIGHTS, user), port);
}

void RightsSends::replyDeletedServers(PortNumber port, const Uid& destination, bool result) {
  // A DatabaseResult belongs to the database family, so it goes out through that family's sender.
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::DELETED_SERVERS, result);
}

void RightsSends::replyGotServerList(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::GOT_SERVER_LIST, result);
}

void RightsSends::sendUserRights(PortNumber port, const Uid& destination, const WideName& user,
                                 const std::vector<Uid>& servers,
                                 const std::vector<uint32_t>& rights) {
  if (!rights_sends::listsFit("sendUserRights", "Servers ", servers.size(), rights.size())) return;
  if (destination.family() == DeviceFamily::MANAGEMENT) {
    // The map sorts the servers and keeps one entry for a server listed twice. Even 1024 entries
    // need a length of just 10287, which two bytes hold.
    printAndSend(DatabaseRightsNetZor(destination, user, RightsEntries::fromLists(servers, rights)),
                 port);
    return;
  }
  size_t from = 0;
  // The body runs before the test, so an empty list still sends one packet with the last flag and
  // the receiver sees the end. 40 servers go as 16, 16 and 8, with the flag on the third.
  do {
    const size_t to = std::min(servers.size(), from + kRightsPerPacket);
    const std::vector<Uid> someServers(servers.begin() + static_cast<long>(from),
                                       servers.begin() + static_cast<long>(to));
    const std::vector<uint32_t> someRights(rights.begin() + static_cast<long>(from),
                                           rights.begin() + static_cast<long>(to));
    // Sorting happens within a slice. Across packets the order is that of the caller's list.
    printAndSend(DatabaseRightsZor(destination, user, to == servers.size(),
                                   RightsEntries::fromLists(someServers, someRights)),
                 port);
    from = to;
  } while (from < servers.size());
}

void RightsSends::sendUserHotkeys(PortNumber port, const Uid& destination, const WideName& user,
                                  const std::vector<Uid>& servers,
                                  const std::vector<uint32_t>& hotkeys) {
  // Only the lengths are compared: a long list is no error here, it is cut to what the packet
  // holds.
  if (servers.size() != hotkeys.size()) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::sendUserHotkeys() - Error vectors size Servers "
                             << servers.size() << " != Hotkeys size " << hotkeys.size();
    return;
  }
  // The minimum is taken before the cast, so a large list cannot wrap the 16-bit count. The lists
  // are passed uncut and the count says how many pairs apply: 15 pairs give 12.
  const auto count = static_cast<uint16_t>(std::min(servers.size(), DatabaseHotkeys::kMaxHotkeys));
  printAndSend(DatabaseHotkeysZor(destination, user, count, servers, hotkeys), port);
}

void RightsSends::sendServers(PortNumber port, const Uid& destination,
                              const std::vector<WideName>& names, const std::vector<Uid>& uids) {
  if (!rights_sends::listsFit("sendServers", "uid ", uids.size(), names.size())) return;
  if (destination.family() == DeviceFamily::MANAGEMENT) {
    printAndSend(DatabaseServerListNetZor(destination,
                                          rights_sends::serverSlice(names, uids, 0, uids.size())),
                 port);
    return;
  }
  size_t from = 0;
  // As with the rights, an empty list gives one flagged packet. Seven servers go as 5 without the
  // flag and 2 with it.
  do {
    const size_t to = std::min(uids.size(), from + DatabaseServerList::kMaxServers);
    printAndSend(DatabaseServerListZor(destination, to == uids.size(),
                                       rights_sends::serverSlice(names, uids, from, to)),
                 port);
    from = to;
  } while (from < uids.size());
}

void RightsSends::sendServers(PortNumber port, const Uid& destination, const Uid& source,
                              const std::vector<WideName>& names, const std::vector<Uid>& uids) {
  if (!rights_sends::listsFit("sendServers", "uid ", uids.size(), names.size())) return;
  // Other destinations get nothing and nothing is logged, so a caller cannot tell from here that
  // the list was dropped.
  if (destination.family() != DeviceFamily::MANAGEMENT) return;
  printAndSend(DatabaseServerListNetZor(destination, source,
                                        rights_sends::serverSlice(names, uids, 0, uids.size())),
               port);
}

void RightsSends::sendMultipleDeviceRemovedEvent(PortNumber port, const Uid& destination,
                                                 const std::vector<Uid>& servers) {
  if (servers.size() > kMaxListed) {
    DIAG_IF(CRITICAL_ERRORS)
        << "PaxonHandlerZor::sendMultipleDeviceRemovedEvent() - Error vector size:";
    return;
  }
  // Unlike the do loops above, this one sends nothing for an empty list. Seven servers give
  // packets of 5 and 2.
  for (size_t first = 0; first < servers.size(); first += EventDeviceMultiple::kMaxEntries) {
    const size_t end = std::min(first + EventDeviceMultiple::kMaxEntries, servers.size());
    std::vector<CipEntry> batch;
    // Just the Uids are known here, so the names go out blank.
    for (size_t i = first; i < end; ++i) batch.push_back(CipEntry{servers[i], WideName()});
    // The flag stays false even on the final packet, so a receiver cannot take it as the end of
    // the list.
    printAndSend(EventDeviceMultipleZor(destination, rights_sends::kDeviceRemoved, false, batch),
                 port);
  }
}

void RightsSends::tellStationsServersRemoved(const std::vector<Uid>& servers, PortNumber except) {
  DynamicDB& db = DynamicDB::instance();
  for (const int station : db.getKivPorts()) {
    // kAllStations is -1 and matches no station port, so nobody is skipped then.
    if (station == except) continue;
    if (except != kAllStations) Diag() << "Sending Events to port: " << station;
    // Every station is addressed by its own Uid. The size of the list is checked inside this call,
    // so one that is too long is logged once per station.
    sendMultipleDeviceRemovedEvent(station, db.getDeviceUid(station), servers);
  }
}
