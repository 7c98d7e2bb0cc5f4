// The single entry point to the persistent tables in flash: users, rights
// and hotkeys, cluster nodes and statistics. It scans them at start-up in a
// fixed order, creates the default administrator and otherwise forwards
// each request to the table that serves it.
//
// One lock serialises every operation on every table, so the dispatch
// thread, replication, the event sender and the login worker may call it
// at once. Lock order: PersistDB, then FlashHandler. The master-address
// listener is called after the lock is released.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/NodeTable.h"
#include "matrixapp/db/PermissionsTable.h"
#include "matrixapp/db/StatisticTable.h"
#include "matrixapp/db/UserTable.h"
#include "matrixapp/sync/MutexObject.h"

class PersistDB {
 public:
  // Where the initial administrator password is set (first line), and the
  // password used when the file is missing or empty.
  static constexpr const char* ADMIN_PASSWORD_FILE = "/etc/matrixapp/initial_admin_password";
  static constexpr const char* DEFAULT_ADMIN_PASSWORD = "%%%%%%";
  static constexpr const char* ADMIN_NAME = UserRecord::ADMIN_NAME;
  static constexpr size_t MAX_USERS = 295;

  // The tables main() installed.
  static PersistDB& instance();
  static PersistDB* install(PersistDB* object);
  // Builds the tables empty; init() reads them from flash.
  PersistDB();
  PersistDB(const PersistDB&) = delete;
  PersistDB& operator=(const PersistDB&) = delete;

  // Who this unit is (decides the master role) and who is told the
  // master's address whenever the roles are worked out. Set before init.
  void setLocalUid(const Uid& uid);
  void setMasterAddressListener(std::function<void(uint32_t masterAddress)> listener);

  // Erases the whole table area when the magic word 12 34 56 78 stands at
  // its start; true when it did. Run by init before any table is scanned.
  bool checkMagic();
  // Magic-word check, scans of users, nodes, rights and statistics, then
  // the administrator on a first start. Always true.
  bool init();
  // The initial administrator password setting.
  static WideName initialAdminPassword();

  // --- Users ---------------------------------------------------------------
  // False when the table already holds MAX_USERS users.
  bool createUser(const WideName& name, const WideName& password, uint32_t priority);
  // Removes the user's rights, then the user; true only if both succeeded.
  bool deleteUser(const WideName& name);
  bool updateUser(const WideName& oldName, const WideName& newName, const WideName& password,
                  uint32_t priority);
  bool getUserList(std::vector<WideName>& names, std::vector<uint32_t>& priorities,
                   std::vector<WideName>& passwords);
  bool setUserList(const std::vector<WideName>& names, const std::vector<uint32_t>& priorities,
                   const std::vector<WideName>& passwords);
  // 0 user, 1 administrator, 2 wrong password, 4 no such user.
  int loginUser(const WideName& name, const WideName& password);
  bool getUserSettings(const WideName& name, UserSettings& settings);
  bool setUserSettings(const WideName& name, const UserSettings& settings);
  // Clears the rights first, so no rights of a removed user survive a cut
  // in between to be inherited by a new user with a reused id. False when
  // an erase failed.
  bool clearUsers();

  // --- Rights and hotkeys ----------------------------------------------------
  bool getUserRights(const WideName& name, std::vector<Uid>& servers,
                     std::vector<uint32_t>& rights);
  bool setUserRights(const Uid& sender, const WideName& name,
                     const PermissionsTable::RightsByServer& rights, bool last);
  bool deleteUserRights(const WideName& name);
  bool deleteServers(const std::vector<Uid>& servers);
  bool clearRights();
  bool getUserHotkeys(const WideName& name, std::vector<Uid>& servers,
                      std::vector<uint32_t>& hotkeys);
  bool setUserHotkeys(const WideName& name, const std::vector<Uid>& servers,
                      const std::vector<uint32_t>& hotkeys);
  bool clearUserHotkeys(const WideName& name);
  // Whether `count` records to be changed would not fit behind the last
  // slot in use of the user table (`userTable`) or the rights table.
  bool isClearRequired(bool userTable, uint32_t count);

  // --- Cluster nodes -----------------------------------------------------------
  bool setNodes(const std::vector<NodeInfo>& nodes);
  bool clearNodes();
  // In node-id order: the management software first, the master second.
  bool getNodes(std::vector<NodeInfo>& nodes);
  uint32_t getNodeCount();
  bool isMaster();
  uint32_t getTorvikIp();
  uint32_t getMasterIp();
  bool setReplicationStatus(const Uid& uid, bool status);
  bool getReplicationStatus(const Uid& uid);
  bool isPartOfClusterList(uint32_t address);
  bool verifyUID(const Uid& uid);

 private:
  void announceMasterAddress();

  MutexObject lock_;
  UserTable users_ GUARDED_BY(lock_);
  NodeTable nodes_ GUARDED_BY(lock_);
  PermissionsTable rights_ GUARDED_BY(lock_);
  StatisticTable statistics_ GUARDED_BY(lock_);
  std::function<void(uint32_t)> masterAddressListener_ GUARDED_BY(lock_);
};
