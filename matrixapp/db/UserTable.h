// The local user accounts, in the users region of the flash area
// (0x600000..0x6067FF, 295 slots of 90 bytes), indexed by name.
//
// Changes are ordered so that a power cut after any single write loses no
// user: a changed user is written to a fresh slot first and its old slot is
// marked deleted afterwards; with no fresh slot left the old slot is
// rewritten in one write. The start-up scan keeps one record per user id
// (the higher-addressed, newer image) and marks the other deleted.
//
// No lock of its own: PersistDB serialises every call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "matrixapp/base/WideName.h"
#include "matrixapp/db/AbstractTable.h"
#include "matrixapp/db/UserRecord.h"

class UserTable : public AbstractTable {
 public:
  static constexpr uint32_t START = 0x600000;
  static constexpr uint32_t LIMIT = 0x6067FF;

  // Results of loginUser.
  enum LoginResult : int { LOGIN_USER = 0, LOGIN_ADMIN = 1, FAIL_PASSWORD = 2, FAIL_ACCESS = 4 };

  UserTable();

  // The start-up scan.
  void init();

  // Adds a user with default settings; false for a name already present
  // or a full region.
  bool create(const WideName& name, const WideName& password, uint32_t priority);
  // Renames a user and/or sets its password and priority, keeping id and
  // settings. True without a write when nothing changes.
  bool update(const WideName& oldName, const WideName& newName, const WideName& password,
              uint32_t priority);
  // False when no user has that name or its slot could not be marked.
  bool removeByName(const WideName& name);
  // Empties the table and erases the used part of the region.
  bool clear();

  const UserRecord* findByName(const WideName& name) const;
  bool hasUserId(uint16_t id) const;
  // The user's name, or "NoUserFound".
  WideName getUserName(uint16_t id) const;
  size_t size() const { return index_.size(); }
  uint16_t nextId() const { return nextId_; }

  LoginResult loginUser(const WideName& name, const WideName& password) const;

  // Appends every user's name, priority and password in name order.
  bool getUserList(std::vector<WideName>& names, std::vector<uint32_t>& priorities,
                   std::vector<WideName>& passwords) const;
  // Creates or updates every user of the three parallel lists; false when
  // their lengths differ (nothing changes) or an update failed.
  bool setUserList(const std::vector<WideName>& names, const std::vector<uint32_t>& priorities,
                   const std::vector<WideName>& passwords);

  // Whether `count` records to be changed would not fit in the slots free
  // behind the last one in use.
  bool isClearRequired(uint32_t count) const;

  bool getUserSettings(const WideName& name, UserSettings& settings) const;
  bool setUserSettings(const WideName& name, const UserSettings& settings);

  // Ids that must not be given to a new user although no user has them
  // (rights records of a removed user still naming the id).
  void setIdReserved(std::function<bool(uint16_t)> reserved) { idReserved_ = std::move(reserved); }

 private:
  using Index = std::map<WideName, std::unique_ptr<UserRecord>>;

  void admit(uint32_t address, const uint8_t* image);
  // Every change of index_ goes through these three, which keep ids_.
  void add(std::unique_ptr<UserRecord> record);
  void erase(Index::iterator position);
  void clearIndex();
  Index::iterator findById(uint16_t id);
  bool remove(Index::iterator position);
  bool rewrite(Index::iterator position, std::unique_ptr<UserRecord> replacement,
               const char* trace);
  // An id no user has and no other table reserves; 0 when there is none.
  uint16_t allocateId() const;

  Index index_;
  std::set<uint16_t> ids_;  // the ids of index_'s users
  uint16_t nextId_ = 1;
  std::function<bool(uint16_t)> idReserved_;
};
