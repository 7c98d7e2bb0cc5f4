/*
 * Keeps the local user accounts in flash with an index by name in memory. The start-up scan
 * rebuilds the index and settles duplicates; after that, lookups use memory alone, and changes go
 * to flash first and reach the index only once the write has succeeded. A separate set of ids
 * mirrors the index, so both are changed together through add() and erase(). An edit does not
 * alter a record object: it builds a replacement with the same id and hands it to rewrite().
 */
#include "matrixapp/db/UserTable.h"

#include "matrixapp/base/Debug.h"

namespace {

const TableTexts kUserTexts = {
    " UserRecord: Invalid at 0x",
    true,
    "UserTable::fetchUserRecord() - failed to read ",
    true,
    "UserTable::update() - Taking a slot off the deleted list ",
    "UserTable::update() - No space in user table and no deleted records to reclaim",
};
const char* const kUserMarkFailed = "UserTable::remove() - Failed to set deleted flag ";

}  // namespace

UserTable::UserTable() : AbstractTable({START, LIMIT, UserRecord::SLOT_SIZE}, kUserTexts) {}

void UserTable::init() {
  clearIndex();
  // admit() raises this to the highest id found, and the increment after the scan makes it the
  // next candidate: 13 if the highest was 12, 1 for an empty table.
  nextId_ = 0;
  if (tracing()) {
    writeDiagLine("");
    Diag() << "Start of Persistent Database initialisation";
    Diag() << "UserTable::init() - Start 0x" << std::hex << START;
  }
  scanRegion([this](uint32_t address, const uint8_t* image) { admit(address, image); });
  ++nextId_;
  if (tracing()) {
    Diag() << statsText(index_.size()) << " End 0x" << std::hex << nextFree();
    writeDiagLine("");
  }
}

// One live slot of the scan. Only one record per id and per name survives.
// Two records of one id are what a power cut between writing a user's new
// image and marking the old one deleted leaves behind; the new image always
// lies above the old, so the later one is kept and the earlier marked.
void UserTable::admit(uint32_t address, const uint8_t* image) {
  auto record = std::make_unique<UserRecord>(address, image);
  if (tracing()) Diag() << *record;
  // Done before the duplicate checks, so the id of a record that is then retired counts too.
  if (record->id > nextId_) nextId_ = record->id;
  auto sameName = index_.find(record->name);
  auto sameId = findById(record->id);
  if (sameId != index_.end()) {
    if (reporting())
      Diag() << "UserTable::init() - error found another record for " << record->name;
    // The record has one user's id and another user's name. With id 4 as "a" and id 5 as "b" in
    // the index, a later id 4 named "b" is retired and both users stay. A later id 4 named "c" is
    // a rename and replaces "a".
    if (sameName != index_.end() && sameName != sameId) {
      retire(*record, kUserMarkFailed);
      return;
    }
    // Retire before erase, since erase() destroys the record. The entry goes even if the marker
    // write fails, because the newer image takes its place below.
    retire(*sameId->second, kUserMarkFailed);
    erase(sameId);
  } else if (sameName != index_.end()) {
    if (reporting()) Diag() << "UserTable::init() - failed to insert " << *record;
    // Same name but a different id: here the earlier record wins.
    retire(*record, kUserMarkFailed);
    return;
  }
  add(std::move(record));
}

void UserTable::add(std::unique_ptr<UserRecord> record) {
  // The name must not be in the index yet: emplace() would then drop the record while its id
  // stayed in the set. Callers check for the name or erase the old entry first.
  ids_.insert(record->id);
  const WideName name = record->name;
  index_.emplace(name, std::move(record));
}

void UserTable::erase(Index::iterator position) {
  // The id has to be read before the index entry, which owns the record, is destroyed. Flash is
  // not touched here.
  ids_.erase(position->second->id);
  index_.erase(position);
}

void UserTable::clearIndex() {
  index_.clear();
  ids_.clear();
}

UserTable::Index::iterator UserTable::findById(uint16_t id) {
  // The index is ordered by name, so finding an id means walking it; the set spares that walk when
  // the id is absent.
  if (!hasUserId(id)) return index_.end();
  for (auto it = index_.begin(); it != index_.end(); ++it) {
    if (it->second->id == id) return it;
  }
  return index_.end();
}

const UserRecord* UserTable::findByName(const WideName& name) const {
  // The index keeps ownership: the pointer returned is good only until that user is rewritten or
  // removed.
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second.get();
}

bool UserTable::hasUserId(uint16_t id) const { return ids_.count(id) != 0; }

WideName UserTable::getUserName(uint16_t id) const {
  for (const auto& entry : index_) {
    if (entry.second->id == id) return entry.first;
  }
  return WideName("NoUserFound");
}

// Ids grow with every stored record and wrap at 16 bits.
uint16_t UserTable::allocateId() const {
  // An id is also taken when the idReserved_ callback, if one is set, claims it. create() treats a
  // result of 0 as no id available.
  return unusedId(
      nextId_, [this](uint16_t id) { return hasUserId(id) || (idReserved_ && idReserved_(id)); });
}

bool UserTable::create(const WideName& name, const WideName& password, uint32_t priority) {
  if (findByName(name) != nullptr) {
    if (tracing()) Diag() << "UserTable::create() - " << name << " already in Db";
    return false;
  }
  const uint16_t id = allocateId();
  uint32_t slot = 0;
  // The id is tested first, so no slot is taken when there is no id to put in it.
  if (id == 0 || !takeSlot(slot)) return false;
  auto record = std::make_unique<UserRecord>(slot, id, name, password, priority);
  if (!record->store()) {
    if (reporting()) Diag() << "UserTable::create() - failed " << *record;
    // The slot was taken but holds no valid user, so it is returned; the index and nextId_ have
    // not changed yet.
    giveBack(slot);
    return false;
  }
  if (tracing()) Diag() << "UserTable::create() - " << *record;
  nextId_ = static_cast<uint16_t>(id + 1);
  add(std::move(record));
  return true;
}

bool UserTable::update(const WideName& oldName, const WideName& newName, const WideName& password,
                       uint32_t priority) {
  if (oldName == newName) {
    const UserRecord* user = findByName(newName);
    // An identical record is reported as success without a flash write. If the user does not
    // exist, control falls through to the lookup below, which returns false.
    if (user != nullptr && user->password == password && user->priority == priority) {
      if (tracing()) Diag() << "UserTable::update() - " << newName << " no need to change";
      return true;
    }
  } else if (findByName(newName) != nullptr) {
    if (tracing()) Diag() << "UserTable::update() - " << newName << "already in Db";
    return false;
  }
  auto it = index_.find(oldName);
  if (it == index_.end()) {
    if (tracing()) Diag() << "UserTable::update  -  old username not found in database";
    return false;
  }
  const UserRecord& old = *it->second;
  // Address 0 is only a filler until rewrite() sets the real one. The id and the settings carry
  // over from the old record.
  auto replacement =
      std::make_unique<UserRecord>(0, old.id, newName, password, priority, old.settings);
  return rewrite(it, std::move(replacement), "UserTable::update() - Creating ");
}

bool UserTable::setUserSettings(const WideName& name, const UserSettings& settings) {
  auto it = index_.find(name);
  if (it == index_.end()) {
    if (tracing()) Diag() << "UserTable::setUserSettings() - " << name << " does not exist";
    return false;
  }
  const UserRecord& old = *it->second;
  auto replacement =
      std::make_unique<UserRecord>(0, old.id, old.name, old.password, old.priority, settings);
  return rewrite(it, std::move(replacement), "UserTable::setUserSettings() - Creating ");
}

// Replaces a user's record without ever leaving the flash without one of
// its two forms: the new image goes to a fresh slot before the old slot is
// marked deleted; with no fresh slot, the old slot takes the new image in
// one write.
bool UserTable::rewrite(Index::iterator position, std::unique_ptr<UserRecord> replacement,
                        const char* trace) {
  UserRecord& old = *position->second;
  uint32_t slot = 0;
  // It has to be an append slot: admit() keeps the later of two records with one id, so a new
  // image placed below the old one would lose at the next start.
  const bool moves = takeAppendSlot(slot);
  replacement->setAddress(moves ? slot : old.address());
  if (tracing()) Diag() << trace << *replacement;
  if (!replacement->store()) {
    if (reporting()) Diag() << "UserTable::storeRecord() - creating a user record failed: ";
    // Only a fresh slot is given back; otherwise the address is the user's own slot. The index
    // still holds the old record.
    if (moves) giveBack(slot);
    return false;
  }
  if (moves) {
    // The result is not checked: if the marker write fails, both images stay live in flash, and
    // the next scan retires the older by its id. Without a move there is nothing to retire, as the
    // old slot now holds the new image.
    retire(old, kUserMarkFailed);
    if (tracing()) {
      Diag() << "UserTable::remove() - Putting slot on deleted record list: 0x" << std::hex
             << old.address();
    }
  }
  // Must come before add(): both records share the id and often the name, so erasing afterwards
  // would take the new id out of the set. The reference old is invalid from here on.
  erase(position);
  ++nextId_;
  add(std::move(replacement));
  return true;
}

// A failed marker write leaves the user in place: the flash still holds it.
bool UserTable::remove(Index::iterator position) {
  UserRecord& record = *position->second;
  // Marks the flash before the index entry goes, as the record is still needed for its address.
  if (!retire(record, kUserMarkFailed)) return false;
  if (tracing()) {
    Diag() << "UserTable::remove() - Putting slot on deleted record list: 0x" << std::hex
           << record.address();
  }
  erase(position);
  return true;
}

bool UserTable::removeByName(const WideName& name) {
  auto it = index_.find(name);
  if (it == index_.end()) return false;
  return remove(it);
}

bool UserTable::clear() {
  clearIndex();
  // The same value that init() reaches on an empty region.
  nextId_ = 1;
  return eraseUsed();
}

UserTable::LoginResult UserTable::loginUser(const WideName& name, const WideName& password) const {
  const UserRecord* user = findByName(name);
  if (user == nullptr) {
    if (tracing()) Diag() << "UserTable::loginUser  -  returning FAIL_ACCESS";
    return FAIL_ACCESS;
  }
  if (user->password != password) {
    if (tracing()) Diag() << "UserTable::loginUser  -  returning FAIL_PASSWORD";
    return FAIL_PASSWORD;
  }
  // Each priority other than USER gives LOGIN_ADMIN, so ADMIN (15) and SUPERUSER (255) are not
  // told apart here.
  return user->priority == UserRecord::USER ? LOGIN_USER : LOGIN_ADMIN;
}

bool UserTable::getUserList(std::vector<WideName>& names, std::vector<uint32_t>& priorities,
                            std::vector<WideName>& passwords) const {
  for (const auto& entry : index_) {
    // Appends without clearing the vectors first; entry i of each describes the same user if they
    // came in with equal sizes.
    names.push_back(entry.second->name);
    priorities.push_back(entry.second->priority);
    passwords.push_back(entry.second->password);
  }
  return true;
}

bool UserTable::setUserList(const std::vector<WideName>& names,
                            const std::vector<uint32_t>& priorities,
                            const std::vector<WideName>& passwords) {
  // Checked before the first write, so mismatched lists change nothing.
  if (names.size() != priorities.size() || names.size() != passwords.size()) {
    if (reporting()) {
      Diag() << "UserTable::setUserList - vectors are different sizes Names " << names.size()
             << " Priorities " << priorities.size() << " Password " << passwords.size();
    }
    return false;
  }
  bool ok = true;
  for (size_t i = 0; i < names.size(); ++i) {
    // A false from create() need not mean that the name exists; if it failed for lack of space,
    // update() finds no such user and fails too. A name listed twice ends with its last entry.
    if (create(names[i], passwords[i], priorities[i])) continue;
    if (tracing())
      Diag() << "UserTable::setUserList - Could not create so try to update user " << names[i];
    // One failure does not stop the loop or undo earlier entries, so false can mean that part of
    // the list was stored.
    if (!update(names[i], names[i], passwords[i], priorities[i])) ok = false;
  }
  return ok;
}

bool UserTable::isClearRequired(uint32_t count) const {
  return clearRequired("UserTable", count, index_.size());
}

bool UserTable::getUserSettings(const WideName& name, UserSettings& settings) const {
  const UserRecord* user = findByName(name);
  if (user == nullptr) {
    if (tracing()) Diag() << "UserTable::getUserSettings() - " << name << " does not exist";
    return false;
  }
  // A copy, so later changes by the caller do not reach the table; when the user is unknown,
  // settings is left as it was.
  settings = user->settings;
  return true;
}
