/*
 * Ties the user, node, rights and statistics tables together and adds the steps that involve more
 * than one of them. Most operations take lock_, hand their arguments to a single table and return
 * its answer unchanged. User removal goes through the rights table before the user table, and
 * start-up and storing a node list end by reporting the master's address. The rights table is
 * built on the user table and the statistics table on the rights table, so the order of
 * construction and of scanning matters. The local uid and the listener have to be in place before
 * init, which needs both.
 */
#include "matrixapp/db/PersistDB.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/db/FlashHandler.h"
#include "platform/Env.h"

namespace {
// Compared byte by byte in address order, so 78 56 34 12 in flash does not match.
const uint8_t kMagicWord[4] = {0x12, 0x34, 0x56, 0x78};

// The first line of a unit file, "" when it cannot be read.
std::string readFirstLine(const char* unitPath) {
  platform::Env& env = platform::env();
  const int fd = env.open(unitPath, O_RDONLY);
  if (fd < 0) return "";
  char buffer[64];
  // A single read of at most 64 bytes: a longer first line is cut there.
  const ssize_t got = env.read(fd, buffer, sizeof buffer);
  env.close(fd);
  // Zero (empty file) and a negative error both end here, so the cast below never sees a negative
  // count.
  if (got <= 0) return "";
  std::string text(buffer, static_cast<size_t>(got));
  // Without a line end, find_first_of gives npos and substr keeps the whole text. "Fresh1\n" and
  // "Fresh1\r\n" both give "Fresh1".
  return text.substr(0, text.find_first_of("\r\n"));
}
}  // namespace

PersistDB& PersistDB::instance() { return Installed<PersistDB>::getOrDie("PersistDB"); }

PersistDB* PersistDB::install(PersistDB* object) { return Installed<PersistDB>::exchange(object); }

// The initialisers pass references to members already built. C++ constructs members in the order
// the class declares them, so users_ must stay declared before rights_, and rights_ before
// statistics_.
PersistDB::PersistDB() : rights_(users_), statistics_(rights_) {
  // A user id that rights records still name is not given to a new user.
  // The user table asks inside its operations, which run under lock_.
  users_.setIdReserved([this](uint16_t id) REQUIRES(lock_) { return rights_.refersToUser(id); });
}

void PersistDB::setLocalUid(const Uid& uid) {
  ScopedLock hold(lock_);
  nodes_.setLocalUid(uid);
}

// init reports the address once at its end; a listener set later hears nothing until the next
// setNodes.
void PersistDB::setMasterAddressListener(std::function<void(uint32_t)> listener) {
  ScopedLock hold(lock_);
  masterAddressListener_ = std::move(listener);
}

// Copies listener and address in one hold of lock_ and calls the copy afterwards, so the listener
// can call back into this object without meeting a lock its own thread holds.
void PersistDB::announceMasterAddress() {
  std::function<void(uint32_t)> listener;
  uint32_t address = 0;
  {
    ScopedLock hold(lock_);
    listener = masterAddressListener_;
    address = nodes_.masterAddress();
  }
  // Calling an empty std::function would throw, so a unit without a listener skips the call.
  if (listener) listener(address);
}

bool PersistDB::checkMagic() {
  FlashHandler& flash = FlashHandler::instance();
  uint8_t word[sizeof kMagicWord];
  // A failed read counts as "no magic word": the tables are kept.
  if (!flash.read(FlashHandler::AREA_START, word, sizeof word)) {
    DIAG_IF(CRITICAL_ERRORS) << "PersistDB::checkMagic() - failed to read at 0x" << std::hex
                             << FlashHandler::AREA_START;
    return false;
  }
  if (!std::equal(word, word + sizeof word, kMagicWord)) return false;
  // The word lies inside the erased range, so it goes too and the next start keeps its tables.
  flash.eraseFlash(FlashHandler::AREA_START, FlashHandler::AREA_END);
  return true;
}

WideName PersistDB::initialAdminPassword() {
  const std::string setting = readFirstLine(ADMIN_PASSWORD_FILE);
  // Only the first line counts: a file that starts with a blank line also gives the default.
  return WideName(setting.empty() ? DEFAULT_ADMIN_PASSWORD : setting);
}

bool PersistDB::init() {
  {
    // This block ends before createUser and announceMasterAddress, which take lock_ themselves.
    ScopedLock hold(lock_);
    checkMagic();
    users_.init();
    nodes_.init();
    // Must precede the statistics scan, which asks the rights table whether its records reach into
    // the statistics region.
    rights_.init();
    statistics_.init();
  }
  // The result is not checked: on later starts the administrator already exists and keeps the
  // stored password.
  createUser(WideName(ADMIN_NAME), initialAdminPassword(), UserRecord::ADMIN);
  announceMasterAddress();
  return true;
}

bool PersistDB::createUser(const WideName& name, const WideName& password, uint32_t priority) {
  ScopedLock hold(lock_);
  // Checked in the same hold of lock_ as the creation, so two threads cannot both see 294 users
  // and end up with 296.
  if (users_.size() >= MAX_USERS) return false;
  return users_.create(name, password, priority);
}

bool PersistDB::deleteUser(const WideName& name) {
  ScopedLock hold(lock_);
  // Rights go first, while the name still leads to a user record. The two results are kept apart
  // so that the user is removed even when this step fails; the id check set in the constructor
  // then keeps leftover rights from a new user.
  const bool rightsDeleted = rights_.deleteUserRights(name);
  const bool userRemoved = users_.removeByName(name);
  return rightsDeleted && userRemoved;
}

bool PersistDB::updateUser(const WideName& oldName, const WideName& newName,
                           const WideName& password, uint32_t priority) {
  ScopedLock hold(lock_);
  return users_.update(oldName, newName, password, priority);
}

bool PersistDB::getUserList(std::vector<WideName>& names, std::vector<uint32_t>& priorities,
                            std::vector<WideName>& passwords) {
  ScopedLock hold(lock_);
  return users_.getUserList(names, priorities, passwords);
}

bool PersistDB::setUserList(const std::vector<WideName>& names,
                            const std::vector<uint32_t>& priorities,
                            const std::vector<WideName>& passwords) {
  ScopedLock hold(lock_);
  return users_.setUserList(names, priorities, passwords);
}

int PersistDB::loginUser(const WideName& name, const WideName& password) {
  ScopedLock hold(lock_);
  return users_.loginUser(name, password);
}

bool PersistDB::getUserSettings(const WideName& name, UserSettings& settings) {
  ScopedLock hold(lock_);
  return users_.getUserSettings(name, settings);
}

bool PersistDB::setUserSettings(const WideName& name, const UserSettings& settings) {
  ScopedLock hold(lock_);
  return users_.setUserSettings(name, settings);
}

bool PersistDB::clearUsers() {
  ScopedLock hold(lock_);
  const bool rightsCleared = rights_.clear();
  // Runs even when clearing the rights failed; joining both calls with && would skip it.
  const bool usersCleared = users_.clear();
  return rightsCleared && usersCleared;
}

bool PersistDB::getUserRights(const WideName& name, std::vector<Uid>& servers,
                              std::vector<uint32_t>& rights) {
  ScopedLock hold(lock_);
  return rights_.getUserRights(name, servers, rights);
}

bool PersistDB::setUserRights(const Uid& sender, const WideName& name,
                              const PermissionsTable::RightsByServer& rights, bool last) {
  ScopedLock hold(lock_);
  return rights_.setUserRights(sender, name, rights, last);
}

bool PersistDB::deleteUserRights(const WideName& name) {
  ScopedLock hold(lock_);
  return rights_.deleteUserRights(name);
}

// Drops the rights records for these servers; the node list is not touched.
bool PersistDB::deleteServers(const std::vector<Uid>& servers) {
  ScopedLock hold(lock_);
  return rights_.deleteAllPermissions(servers);
}

bool PersistDB::clearRights() {
  ScopedLock hold(lock_);
  return rights_.clear();
}

bool PersistDB::getUserHotkeys(const WideName& name, std::vector<Uid>& servers,
                               std::vector<uint32_t>& hotkeys) {
  ScopedLock hold(lock_);
  return rights_.getUserHotkeys(name, servers, hotkeys);
}

bool PersistDB::setUserHotkeys(const WideName& name, const std::vector<Uid>& servers,
                               const std::vector<uint32_t>& hotkeys) {
  ScopedLock hold(lock_);
  return rights_.setUserHotkeys(name, servers, hotkeys);
}

bool PersistDB::clearUserHotkeys(const WideName& name) {
  ScopedLock hold(lock_);
  return rights_.clearUserHotkeys(name);
}

// Only answers the question; clearing is left to the caller.
bool PersistDB::isClearRequired(bool userTable, uint32_t count) {
  ScopedLock hold(lock_);
  return userTable ? users_.isClearRequired(count) : rights_.isClearRequired(count);
}

bool PersistDB::setNodes(const std::vector<NodeInfo>& nodes) {
  bool stored = false;
  {
    ScopedLock hold(lock_);
    stored = nodes_.setNodes(nodes);
  }
  // Done outside the block because it takes lock_ itself, and done whether or not the list was
  // stored.
  announceMasterAddress();
  return stored;
}

bool PersistDB::clearNodes() {
  ScopedLock hold(lock_);
  return nodes_.clearNodes();
}

// True even when there are no nodes.
bool PersistDB::getNodes(std::vector<NodeInfo>& nodes) {
  ScopedLock hold(lock_);
  nodes_.getNodes(nodes);
  return true;
}

uint32_t PersistDB::getNodeCount() {
  ScopedLock hold(lock_);
  return static_cast<uint32_t>(nodes_.size());
}

bool PersistDB::isMaster() {
  ScopedLock hold(lock_);
  return nodes_.isMaster();
}

// 0 while no node list is stored, as is getMasterIp.
uint32_t PersistDB::getTorvikIp() {
  ScopedLock hold(lock_);
  return nodes_.managementAddress();
}

uint32_t PersistDB::getMasterIp() {
  ScopedLock hold(lock_);
  return nodes_.masterAddress();
}

bool PersistDB::setReplicationStatus(const Uid& uid, bool status) {
  ScopedLock hold(lock_);
  return nodes_.setReplicationStatus(uid, status);
}

bool PersistDB::getReplicationStatus(const Uid& uid) {
  ScopedLock hold(lock_);
  return nodes_.getReplicationStatus(uid);
}

bool PersistDB::isPartOfClusterList(uint32_t address) {
  ScopedLock hold(lock_);
  return nodes_.isPartOfClusterList(address);
}

bool PersistDB::verifyUID(const Uid& uid) {
  ScopedLock hold(lock_);
  return nodes_.verifyUID(uid);
}
