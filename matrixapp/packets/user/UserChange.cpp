/*
 * Settles the result to answer after a change to the user table and whether the packet is to be
 * replicated. afterStep() takes the outcome of the change; a success may set the replicate flag,
 * and a failure from a switch goes to targetHolds(). That reads the table again and compares it
 * with the state the packet asked for.
 */
#include "matrixapp/packets/user/UserChange.h"

#include <vector>

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/packets/CodeNames.h"
#include "matrixapp/packets/UidPacket.h"

namespace user_change {
namespace {

const code_names::NamedCode kPriorities[] = {{1, "USER"}, {15, "ADMIN"}, {255, "SUPERUSER"}};

// Login results that mean the name and password are those of a user.
bool isValidLogin(int result) { return result == 0 || result == 1 || result == 5; }

// Whether the user table holds `name`; its password and priority when so.
bool findUser(const WideName& name, WideName& password, uint32_t& priority) {
  std::vector<WideName> names;
  std::vector<uint32_t> priorities;
  std::vector<WideName> passwords;
  if (!PersistDB::instance().getUserList(names, priorities, passwords)) return false;
  // The lists are parallel, so the shortest one bounds the search.
  for (size_t i = 0; i < names.size() && i < priorities.size() && i < passwords.size(); ++i) {
    if (names[i] == name) {
      password = passwords[i];
      priority = priorities[i];
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace user_change

const char* userPriorityName(uint32_t priority) {
  return code_names::nameOf(user_change::kPriorities, static_cast<int32_t>(priority));
}

bool UserChange::afterStep(UidPacket& packet, bool done, Fallback fallback, const WideName& name,
                           const WideName& password, uint32_t priority) {
  if (DynamicDB::instance().isCommissioning()) return done;
  const DeviceFamily family = packet.source().family();
  if (done) {
    // A success from another family on a switch that is not the master is still answered as done,
    // but not marked.
    if (PersistDB::instance().isMaster() || family == DeviceFamily::USER_STATION)
      packet.setReplicate(true);
    return true;
  }
  return family == DeviceFamily::SWITCH && targetHolds(fallback, name, password, priority);
}

bool UserChange::targetHolds(Fallback fallback, const WideName& name, const WideName& password,
                             uint32_t priority) {
  WideName storedPassword;
  uint32_t storedPriority = 0;
  switch (fallback) {
    case Fallback::USER_CREATED:
      // The login checks the name and password only; a different priority does not matter here.
      return user_change::isValidLogin(PersistDB::instance().loginUser(name, password));
    case Fallback::USER_UPDATED:
      // The packet carries the priority in one byte, so only the low byte is compared: 0x101
      // matches a stored 1.
      return user_change::findUser(name, storedPassword, storedPriority) &&
             storedPassword == password && storedPriority == (priority & 0xFF);
    case Fallback::USER_DELETED:
      return !user_change::findUser(name, storedPassword, storedPriority);
  }
  return false;
}
