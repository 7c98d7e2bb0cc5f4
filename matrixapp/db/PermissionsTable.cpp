/*
 * Keeps a map of permission records in step with their flash slots and changes rights and hotkeys
 * per user on top of it. init fills the map from flash; after that create, rewrite and remove
 * write to flash first and update the map once that write has succeeded. A changed record gets a
 * new id and a new map node, so the methods above them collect ids with recordsOf before changing
 * anything and keep no reference to a record past its rewrite or removal. Rights transfers gather
 * in pending_ over several calls and are applied with the last one.
 */
#include "matrixapp/db/PermissionsTable.h"

#include <algorithm>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "platform/Env.h"

namespace {

const TableTexts kPermissionsTexts = {
    " Permission Invalid End of Table at 0x",
    true,
    "PermissionsTable::fetchPermissionsRecord() - failed to read ",
    false,
    "PermissionsTable::create() - Taking a slot off the deleted ",
    "PermissionsTable::create() - No space in permissions table and no deleted records to reclaim",
};
const char* const kPermissionsMarkFailed =
    "PermissionsTable::remove() - failed to set deleted flag ";

}  // namespace

// Open addressing over a power-of-two table grown at half load: a full
// rights region holds tens of thousands of records, and a tree keyed by
// user and Uid cost the scan a node and several Uid comparisons each.
class PermissionsTable::UserServerIds {
 public:
  // The id kept for the record's user and server; null when none is yet.
  uint16_t* find(const PermissionsRecord& record) {
    Slot& slot = slotOf(record.userId, serverKey(record));
    // The pointer leads into slots_ and holds until the next add, which may move them; admit
    // writes through it before it adds anything.
    return slot.used ? &slot.id : nullptr;
  }

  // Keeps `id` for the record's user and server, which have none yet.
  void add(const PermissionsRecord& record, uint16_t id) {
    // Growing ahead of the insert keeps at least half of the slots unused, which slotOf needs to
    // end its probe. In 64 slots the 32nd entry still fits (2 * 32 = 64); the 33rd doubles the
    // table to 128.
    if (2 * (count_ + 1) > slots_.size()) grow();
    put(record.userId, serverKey(record), id);
  }

 private:
  struct Slot {
    uint64_t server = 0;
    uint16_t user = 0;
    uint16_t id = 0;
    // An empty slot is known by this flag alone, so zero stays usable as a user, server or id.
    bool used = false;
  };

  static uint64_t serverKey(const PermissionsRecord& record) {
    uint64_t key = 0;
    // The key is just hashed and compared for equality within one run, so the byte order of the
    // machine does not matter.
    std::memcpy(&key, record.server.data(), sizeof key);
    return key;
  }

  Slot& slotOf(uint16_t user, uint64_t server) {
    // With no slots the mask below would be all ones and the first access would fall outside the
    // vector.
    if (slots_.empty()) slots_.resize(kFirstSize);
    const size_t mask = slots_.size() - 1;
    // The user id goes into both ends of the key before the multiplication spreads it. The start
    // index is taken from bit 32 upwards because the low bits of a product depend on nothing but
    // the low bits of its factors.
    uint64_t hash = (server ^ (uint64_t{user} << 48) ^ user) * 0x9E3779B97F4A7C15ull;
    for (size_t at = static_cast<size_t>(hash >> 32) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      // A collision moves on to the next slot, from the last one back to 0. The first unused slot
      // proves the pair absent, which holds because entries are never taken out of this table.
      if (!slot.used || (slot.user == user && slot.server == server)) return slot;
    }
  }

  // Does not look at the load: add has checked it before, and grow has just doubled the room.
  void put(uint16_t user, uint64_t server, uint16_t id) {
    Slot& slot = slotOf(user, server);
    if (!slot.used) ++count_;
    slot = Slot{server, user, id, true};
  }

  void grow() {
    std::vector<Slot> old(std::max<size_t>(kFirstSize, 2 * slots_.size()));
    // After the swap the filled slots are in `old` and slots_ is the larger, empty table. Entries
    // have to be placed anew because their start index depends on the mask, and count_ restarts
    // because put counts them again.
    old.swap(slots_);
    count_ = 0;
    for (const Slot& slot : old) {
      if (slot.used) put(slot.user, slot.server, slot.id);
    }
  }

  static constexpr size_t kFirstSize = 64;
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

PermissionsTable::PermissionsTable(const UserTable& users)
    : AbstractTable({START, LIMIT, PermissionsRecord::SLOT_SIZE}, kPermissionsTexts),
      users_(users) {}

void PermissionsTable::init() {
  index_.clear();
  // admit raises this to the highest id it meets and the increment after the scan gives the next
  // one: 1 for an empty region, 9 when the highest id was 8.
  nextId_ = 0;
  if (tracing()) Diag() << "PermissionsTable::init() - Start 0x" << std::hex << START;
  // Lives for the scan only; later changes find a user's records through index_.
  UserServerIds byUserServer;
  scanRegion([&](uint32_t address, const uint8_t* image) { admit(address, image, byUserServer); });
  ++nextId_;
  if (tracing()) {
    Diag() << statsText(index_.size(), "] Remaining [");
    Diag() << "End of Persistent Database initialisation";
    writeDiagLine("");
  }
}

// One live slot of the scan. One record per permission id survives, and
// one per user and server: two of those are what a power cut between
// writing a changed record and marking the old one leaves; the one with
// the higher (newer) permission id is kept and the other marked deleted.
void PermissionsTable::admit(uint32_t address, const uint8_t* image, UserServerIds& byUserServer) {
  PermissionsRecord record(address, image);
  if (tracing()) Diag() << record;
  // A missing user is just reported; the record still goes through the checks below and can stay
  // in the table.
  if (reporting() && !users_.hasUserId(record.userId)) {
    Diag() << "PermissionsTable::fetchPermissionsRecord() - User ID " << record.userId
           << " does not exist";
  }
  const uint16_t id = record.permissionId;
  // Done before the duplicate checks, so the ids of records retired below count as used too.
  if (id > nextId_) nextId_ = id;
  // Ids grow with every stored record, so the scan mostly meets them in
  // order: then the new one goes to the end without a search.
  auto at = index_.empty() || index_.rbegin()->first < id ? index_.end() : index_.lower_bound(id);
  // Of two records with one id the first the scan met stays, whatever their users and servers are.
  if (at != index_.end() && at->first == id) {
    retire(record, kPermissionsMarkFailed);
    return;
  }
  uint16_t* same = byUserServer.find(record);
  if (same != nullptr) {
    // This lookup succeeds because byUserServer and index_ change together: the erase below is
    // paired with storing the new id in *same.
    auto other = index_.find(*same);
    // With id 8 in the index and 6 arriving, 6 is retired; with 6 in the index and 8 arriving, 8
    // takes its place.
    if (other->first > id) {
      retire(record, kPermissionsMarkFailed);
      return;
    }
    retire(other->second, kPermissionsMarkFailed);
    // `at` stays usable as a hint: it is the end or a key above id, while `other` has a key below
    // it, and erasing from a std::map leaves other iterators valid.
    index_.erase(other);
    *same = id;
  } else {
    byUserServer.add(record, id);
  }
  index_.emplace_hint(at, id, record);
}

const PermissionsRecord* PermissionsTable::find(uint16_t permissionId) const {
  auto it = index_.find(permissionId);
  return it == index_.end() ? nullptr : &it->second;
}

bool PermissionsTable::refersToUser(uint16_t userId) const {
  for (const auto& entry : index_) {
    if (entry.second.userId == userId) return true;
  }
  return false;
}

std::vector<uint16_t> PermissionsTable::recordsOf(uint16_t userId) const {
  // Ids are copied out so that callers can rewrite or remove records while they loop. A record
  // rewritten on the way gets an id that is not in this list, so it is not visited a second time.
  std::vector<uint16_t> ids;
  for (const auto& entry : index_) {
    if (entry.second.userId == userId) ids.push_back(entry.first);
  }
  return ids;
}

// Ids grow with every stored record and wrap at 16 bits.
uint16_t PermissionsTable::allocateId() const {
  return unusedId(nextId_, [this](uint16_t id) { return index_.count(id) != 0; });
}

const PermissionsRecord* PermissionsTable::create(uint16_t userId, const Uid& server,
                                                  uint32_t rights, uint32_t secondByte,
                                                  uint32_t hotkey) {
  const uint16_t id = allocateId();
  uint32_t slot = 0;
  // Id 0 is treated as having none to give. It is tested first, so that no slot is taken that
  // would have to be given back.
  if (id == 0 || !takeSlot(slot)) return nullptr;
  PermissionsRecord record(slot, id, userId, server, rights, secondByte, hotkey);
  if (tracing()) Diag() << "PermissionsTable::create() - " << record;
  if (!record.store()) {
    giveBack(slot);
    return nullptr;
  }
  nextId_ = static_cast<uint16_t>(id + 1);
  // The map node does not move on later inserts, so the pointer lasts until this record leaves the
  // index.
  return &index_.emplace(id, record).first->second;
}

bool PermissionsTable::remove(uint16_t permissionId) {
  auto it = index_.find(permissionId);
  if (it == index_.end()) {
    if (tracing()) Diag() << "PermissionsTable::remove() - Can't find permId " << permissionId;
    return false;
  }
  // If the mark fails, the entry stays in the map; dropping it would hide a record that the next
  // scan could bring back.
  if (!retire(it->second, kPermissionsMarkFailed)) return false;
  if (tracing())
    Diag() << "PermissionsTable::remove() - Deleted record 0x" << std::hex << it->second.address();
  index_.erase(it);
  return true;
}

// The new image goes to a free slot before the old one is marked deleted;
// with no free slot the old slot takes it in one write. Either way a power
// cut leaves the old or the new form.
bool PermissionsTable::rewrite(uint16_t permissionId, uint32_t rights, uint32_t hotkey) {
  auto it = index_.find(permissionId);
  // The old record is still in index_, so the new id differs from its id. It is normally higher as
  // well, which lets admit pick the new record when a restart finds both.
  const uint16_t id = allocateId();
  if (it == index_.end() || id == 0) return false;
  PermissionsRecord& old = it->second;
  uint32_t slot = 0;
  const bool moves = takeSlot(slot, false);
  PermissionsRecord record(moves ? slot : old.address(), id, old.userId, old.server, rights, 0,
                           hotkey);
  if (tracing()) Diag() << "PermissionsTable::create() - " << record;
  if (!record.store()) {
    if (moves) giveBack(slot);
    return false;
  }
  // When the record was written in place, marking the old address would delete the record just
  // stored.
  if (moves) retire(old, kPermissionsMarkFailed);
  // `old` refers into this node and ends here; the new record has its own copy of the user id and
  // server.
  index_.erase(it);
  nextId_ = static_cast<uint16_t>(id + 1);
  index_.emplace(id, record);
  return true;
}

bool PermissionsTable::rewriteHotkey(uint16_t permissionId, uint32_t hotkey) {
  const PermissionsRecord* record = find(permissionId);
  // The rights are passed by value, as rewrite erases the node that `record` points to.
  return record != nullptr && rewrite(permissionId, record->rights, hotkey);
}

bool PermissionsTable::getUserRights(const WideName& name, std::vector<Uid>& servers,
                                     std::vector<uint32_t>& rights) const {
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) {
    if (reporting()) Diag() << "PermissionsTable::getUserRights() - User does not exist: " << name;
    return false;
  }
  if (tracing()) {
    Diag() << "PermissionsTable::getUserRights() - User [" << name << "] Total Valid Records "
           << index_.size();
  }
  for (uint16_t id : recordsOf(user->id)) {
    const PermissionsRecord& record = index_.at(id);
    if (tracing()) Diag() << record;
    // Both vectors grow in step, so equal positions belong together; entries the caller already
    // had in them stay in front.
    servers.push_back(record.server);
    rights.push_back(record.rights);
  }
  return true;
}

// Fixes the sender of a new transfer and refuses other senders while it
// runs, unless it has been silent for longer than the limit.
bool PermissionsTable::acceptTransferCall(const Uid& sender) {
  const uint64_t now = platform::env().nowMs();
  // The limit counts only when another sender calls; the running sender may go on after a longer
  // pause. With its last call at 1000 ms, others are refused up to 31000 and accepted from 31001.
  if (!newTransfer_ && sender != transferSender_ && now - lastTransferCallMs_ > TRANSFER_LIMIT_MS) {
    if (reporting()) {
      Diag() << "PermissionsTable::setUserRights() - transfer of " << transferSender_
             << " timed out, dropped";
    }
    // Without this the rights of the dropped transfer would be applied to the user the new sender
    // names.
    pending_.clear();
    newTransfer_ = true;
  }
  if (newTransfer_) {
    newTransfer_ = false;
    transferSender_ = sender;
  }
  if (sender != transferSender_) {
    if (tracing()) {
      Diag() << "PermissionsTable::setUserRights() - Failed kiv " << sender << " refused "
             << transferSender_ << " already sending ";
    }
    return false;
  }
  // Refused calls do not get here, so repeated attempts by others do not prolong the wait.
  lastTransferCallMs_ = now;
  return true;
}

bool PermissionsTable::setUserRights(const Uid& sender, const WideName& name,
                                     const RightsByServer& rights, bool last) {
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) {
    if (reporting())
      Diag() << "PermissionsTable::setUserRights() - User " << name << " does not exist";
    return false;
  }
  // Comes after the user lookup, so a call with an unknown name leaves a running transfer and its
  // clock as they were.
  if (!acceptTransferCall(sender)) return false;
  // Inserting into a map keeps an entry that is already there, so the first rights sent for a
  // server count: 2 followed by 4 in one transfer leaves 2.
  pending_.insert(rights.begin(), rights.end());
  if (!last) {
    if (tracing()) Diag() << "PermissionsTable::setUserRights() - return true ";
    return true;
  }
  newTransfer_ = true;
  applyTransfer(name, user->id);
  pending_.clear();
  return true;
}

void PermissionsTable::applyTransfer(const WideName& name, uint16_t userId) {
  std::map<Uid, uint16_t> current;
  for (uint16_t id : recordsOf(userId)) current.emplace(index_.at(id).server, id);
  if (tracing()) {
    Diag() << "PermissionsTable::setUserRights() - User " << name << " Rights received "
           << pending_.size() << " Current rights " << current.size();
  }
  // Goes through what was received, not what is stored, so servers the transfer does not name keep
  // their records.
  for (const auto& entry : pending_) {
    const Uid& server = entry.first;
    const uint32_t rights = entry.second;
    auto existing = current.find(server);
    if (existing == current.end()) {
      if (rights != PermissionsRecord::NONE) {
        create(userId, server, rights, 0, 0);
      } else if (tracing()) {
        Diag() << "PermissionsTable::setUserRights() " << server
               << " Access is NONE not creating a record";
      }
      continue;
    }
    // The id is still valid: pending_ holds a server once, so no earlier pass has changed this
    // server's record.
    const PermissionsRecord& record = index_.at(existing->second);
    if (record.rights == rights) {
      if (tracing())
        Diag() << "PermissionsTable::setUserRights() " << server << " No change to access rights";
    } else if (rights == PermissionsRecord::NONE) {
      if (tracing())
        Diag() << "PermissionsTable::setUserRights() " << server << " Deleting existing record";
      remove(record.permissionId);
    } else {
      if (tracing()) {
        Diag() << "PermissionsTable::setUserRights() " << server
               << " Replacing existing record hotkey value is " << record.hotkey;
      }
      // Carries the hotkey over, as a transfer brings rights alone and rewrite stores whatever
      // hotkey it is given.
      rewrite(record.permissionId, rights, record.hotkey);
    }
  }
}

bool PermissionsTable::deleteUserRights(const WideName& name) {
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) return false;
  bool ok = true;
  // remove stands before `ok`, so the remaining records are still tried after one has failed.
  for (uint16_t id : recordsOf(user->id)) ok = remove(id) && ok;
  return ok;
}

bool PermissionsTable::deleteAllPermissions(const std::vector<Uid>& servers) {
  bool removedForLast = false;
  for (const Uid& server : servers) {
    // Ids are collected first because remove erases from the map this loop walks.
    std::vector<uint16_t> ids;
    for (const auto& entry : index_) {
      if (entry.second.server == server) ids.push_back(entry.first);
    }
    for (uint16_t id : ids) remove(id);
    removedForLast = !ids.empty();
  }
  if (!removedForLast && tracing())
    Diag() << "PermissionsTable::deleteAllPermissions - no rights to delete";
  return true;
}

bool PermissionsTable::clear() {
  index_.clear();
  nextId_ = 1;
  return eraseUsed();
}

bool PermissionsTable::isClearRequired(uint32_t count) const {
  return clearRequired("PermissionsTable", count, index_.size());
}

bool PermissionsTable::getUserHotkeys(const WideName& name, std::vector<Uid>& servers,
                                      std::vector<uint32_t>& hotkeys) {
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) {
    if (reporting()) Diag() << "PermissionsTable::getUserHotkeys() - User does not exist: " << name;
    return false;
  }
  if (tracing()) {
    Diag() << "PermissionsTable::getUserHotkeys() - User [" << name << "] Total Valid Records "
           << index_.size();
  }
  // Marks where this call's pairs begin, so that earlier entries neither count towards the limit
  // nor get cut off. It serves for both vectors, which must therefore be equally long on entry.
  const size_t first = servers.size();
  for (uint16_t id : recordsOf(user->id)) {
    const PermissionsRecord& record = index_.at(id);
    if (tracing()) Diag() << record;
    if (record.hotkey == 0) continue;
    servers.push_back(record.server);
    hotkeys.push_back(record.hotkey);
  }
  if (servers.size() - first > MAX_HOTKEYS) {
    if (reporting())
      Diag() << "PermissionsTable::getUserHotkeys() - too many hotkeys stored.  Clearing all.";
    clearUserHotkeys(name);
    servers.resize(first);
    hotkeys.resize(first);
  }
  if (tracing()) {
    Diag() << "PermissionsTable::getUserHotkeys():Server/Hotkey pairs returned=" << std::hex
           << (servers.size() - first);
  }
  return true;
}

bool PermissionsTable::setUserHotkeys(const WideName& name, const std::vector<Uid>& servers,
                                      const std::vector<uint32_t>& hotkeys) {
  if (servers.size() != hotkeys.size()) return false;
  if (servers.size() > MAX_HOTKEYS) {
    if (reporting()) Diag() << "PermissionsTable::setUserHotkeys - MAX_HOTKEYS(12) exceeded";
    return false;
  }
  if (servers.empty()) return clearUserHotkeys(name);
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) {
    if (reporting())
      Diag() << "PermissionsTable::setUserHotkeys() - User " << name << " does not exist";
    return false;
  }
  if (name == WideName(UserRecord::ADMIN_NAME)) {
    setAdminHotkeys(user->id, servers, hotkeys);
  } else {
    setHotkeysOfExistingRecords(user->id, servers, hotkeys);
  }
  return true;
}

void PermissionsTable::setAdminHotkeys(uint16_t userId, const std::vector<Uid>& servers,
                                       const std::vector<uint32_t>& hotkeys) {
  for (size_t i = 0; i < servers.size(); ++i) {
    bool hasRecord = false;
    for (uint16_t id : recordsOf(userId)) {
      const PermissionsRecord& record = index_.at(id);
      if (record.server != servers[i]) continue;
      hasRecord = true;
      // A hotkey that already matches costs no flash write.
      if (record.hotkey != hotkeys[i]) rewriteHotkey(id, hotkeys[i]);
    }
    if (!hasRecord) create(userId, servers[i], PermissionsRecord::NONE, 0, hotkeys[i]);
  }
  // The ids are read afresh: the loop above gave rewritten records new ids and created others, and
  // index_.at would throw for an old one.
  for (uint16_t id : recordsOf(userId)) {
    if (std::find(servers.begin(), servers.end(), index_.at(id).server) == servers.end())
      remove(id);
  }
}

void PermissionsTable::setHotkeysOfExistingRecords(uint16_t userId, const std::vector<Uid>& servers,
                                                   const std::vector<uint32_t>& hotkeys) {
  for (uint16_t id : recordsOf(userId)) {
    const PermissionsRecord& record = index_.at(id);
    auto listed = std::find(servers.begin(), servers.end(), record.server);
    // The position in servers is also the position in hotkeys, as setUserHotkeys has checked that
    // the lengths match. For a server listed twice the first hotkey counts; an unlisted one gets
    // 0.
    const uint32_t wanted = listed == servers.end() ? 0 : hotkeys[listed - servers.begin()];
    if (record.hotkey != wanted) rewriteHotkey(id, wanted);
  }
}

bool PermissionsTable::clearUserHotkeys(const WideName& name) {
  const UserRecord* user = users_.findByName(name);
  if (user == nullptr) {
    if (reporting())
      Diag() << "PermissionsTable::setUserRights() - User " << name << " does not exist";
    return false;
  }
  bool ok = true;
  for (uint16_t id : recordsOf(user->id)) {
    // Records without a hotkey are skipped and keep their ids. The rewrite stands before `ok`, so
    // one failure does not stop the rest.
    if (index_.at(id).hotkey != 0) ok = rewriteHotkey(id, 0) && ok;
  }
  return ok;
}
