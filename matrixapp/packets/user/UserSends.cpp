/*
 * Sends the user family's answers, user lists and the event for a deleted SNMP user. The reply
 * methods differ only in the purpose they pass to DatabaseSends, which sends the result.
 * sendUsers() checks the three parallel lists first, then picks the packet form by the family of
 * the destination and cuts the lists into packets with slice().
 */
#include "matrixapp/packets/user/UserSends.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/database/DatabaseCodes.h"
#include "matrixapp/packets/database/DatabaseSends.h"
#include "matrixapp/packets/event/EventUser.h"
#include "matrixapp/packets/user/DatabaseDeleteUser.h"
#include "matrixapp/packets/user/DatabaseUserList.h"
#include "matrixapp/packets/user/DatabaseUserListNet.h"

namespace user_sends {
namespace {

constexpr uint32_t kSnmpUserDeleted = 98;

// Entries [from, to) of the three lists.
UserList slice(const std::vector<WideName>& names, const std::vector<uint32_t>& priorities,
               const std::vector<WideName>& passwords, size_t from, size_t to) {
  // Needs from <= to and to within each list, as the iterators are not checked; sendUsers()
  // compares the lengths before it calls.
  UserList users;
  users.names.assign(names.begin() + from, names.begin() + to);
  users.priorities.assign(priorities.begin() + from, priorities.begin() + to);
  users.passwords.assign(passwords.begin() + from, passwords.begin() + to);
  return users;
}

}  // namespace
}  // namespace user_sends

void UserSends::replyUserCreated(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::USER_CREATED, result);
}

void UserSends::replyUserUpdated(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::UPDATED_USER, result);
}

void UserSends::replyUserDeleted(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::USER_DELETED, result);
}

void UserSends::replyNameChanged(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::CHANGED_NAME, result);
}

void UserSends::replyGotUserList(PortNumber port, const Uid& destination, bool result) {
  DatabaseSends::instance().replyDatabaseResult(port, destination,
                                                DatabaseResultPurpose::GOT_USER_LIST, result);
}

void UserSends::sendUsers(PortNumber port, const Uid& destination,
                          const std::vector<WideName>& names,
                          const std::vector<uint32_t>& priorities,
                          const std::vector<WideName>& passwords) {
  const size_t count = names.size();
  // Must come before any slice: the ranges are taken from the names and would run past the end of
  // a shorter list.
  if (priorities.size() != count || passwords.size() != count) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::sendUsers() - Error vectors size Names " << count
                             << " != Priorities size " << priorities.size() << " != Passwords size "
                             << passwords.size();
    return;
  }
  // At the limit of 295 users the whole list is 20 + 61 * 295 = 18015 bytes, well within the
  // 16-bit size of DatabaseUserListNet.
  if (count > kMaxUsers) {
    DIAG_IF(CRITICAL_ERRORS) << " CHZor::sendUsers() - Error size is " << count << " out of bounds";
    return;
  }
  if (destination.family() == DeviceFamily::MANAGEMENT) {
    printAndSend(DatabaseUserListNetZor(destination,
                                        user_sends::slice(names, priorities, passwords, 0, count)),
                 port);
    return;
  }
  size_t from = 0;
  // The body runs once even for an empty list, so the receiver still gets a packet flagged as
  // last: from, to and count are then all 0.
  do {
    // Seven users go out as [0, 3), [3, 6) and [6, 7). Only the third range ends at the count, so
    // only that packet has the flag.
    const size_t to = std::min(count, from + DatabaseUserList::kMaxUsers);
    printAndSend(DatabaseUserListZor(destination, to == count,
                                     user_sends::slice(names, priorities, passwords, from, to)),
                 port);
    // Moves on to the first user not yet sent; with six users it reaches 6 after the second packet
    // and the loop ends.
    from = to;
  } while (from < count);
}

void UserSends::sendSnmpUserEvent(const Uid& device) {
  // The device that deleted the user is carried inside the event, while the packet itself is
  // addressed to the agent's family.
  const EventUserZor event(Uid(DeviceFamily::SNMP_AGENT), user_sends::kSnmpUserDeleted,
                           WideName(DatabaseDeleteUser::kSnmpUser), device, WideName("admin"));
  event.send(kSnmpPort);
}
