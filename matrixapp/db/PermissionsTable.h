// Which user may use which server pod and how, and the user's hotkey for
// it, in the rights region of the flash area (0x608000..0x7FFBFF, 24-byte
// slots), indexed by permission id. Users are referred to by their id in
// the user table and looked up there by name.
//
// Rights arrive as transfers: one or more calls from one sender, the last
// with `last` set; the rights collected are then applied to the user named
// in the last call. A transfer whose last call does not come within
// TRANSFER_LIMIT_MS of its previous call no longer blocks other senders.
//
// A changed record is written to a free slot before the old one is marked
// deleted (in place, in one write, when no slot is free); the start-up scan
// keeps one record per user and server.
//
// No lock of its own: PersistDB serialises every call.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"
#include "matrixapp/db/AbstractTable.h"
#include "matrixapp/db/PermissionsRecord.h"
#include "matrixapp/db/UserTable.h"

class PermissionsTable : public AbstractTable {
 public:
  static constexpr uint32_t START = 0x608000;
  static constexpr uint32_t LIMIT = 0x7FFBFF;
  static constexpr size_t MAX_HOTKEYS = 12;
  // Unit milliseconds a transfer may wait for its next call.
  static constexpr uint64_t TRANSFER_LIMIT_MS = 30000;

  using RightsByServer = std::map<Uid, uint32_t>;

  explicit PermissionsTable(const UserTable& users);

  // The start-up scan; the user table must have been scanned already.
  void init();

  // Stores a record with the next permission id; null when there is no
  // slot or the write failed.
  const PermissionsRecord* create(uint16_t userId, const Uid& server, uint32_t rights,
                                  uint32_t secondByte, uint32_t hotkey);
  // False when no record has that id or its slot could not be marked.
  bool remove(uint16_t permissionId);

  // The user's servers and rights in permission-id order; false when the
  // user does not exist.
  bool getUserRights(const WideName& name, std::vector<Uid>& servers,
                     std::vector<uint32_t>& rights) const;
  // One call of a rights transfer (see above). False when the user does
  // not exist or another sender's transfer is in progress.
  bool setUserRights(const Uid& sender, const WideName& name, const RightsByServer& rights,
                     bool last);
  // Removes every record of the user; false when the user does not exist.
  bool deleteUserRights(const WideName& name);
  // Removes every record, of any user, on the listed servers.
  bool deleteAllPermissions(const std::vector<Uid>& servers);
  // Empties the table; the transfer state stays.
  bool clear();
  bool isClearRequired(uint32_t count) const;

  // The user's server/hotkey pairs; more than MAX_HOTKEYS stored are
  // cleared and none returned.
  bool getUserHotkeys(const WideName& name, std::vector<Uid>& servers,
                      std::vector<uint32_t>& hotkeys);
  // Sets the user's hotkeys (at most MAX_HOTKEYS; none clears them all).
  // "admin" gets records created for listed servers and loses those on
  // other servers; other users only change hotkeys of records they have.
  bool setUserHotkeys(const WideName& name, const std::vector<Uid>& servers,
                      const std::vector<uint32_t>& hotkeys);
  bool clearUserHotkeys(const WideName& name);

  // Whether any record names that user id.
  bool refersToUser(uint16_t userId) const;
  size_t size() const { return index_.size(); }
  const PermissionsRecord* find(uint16_t permissionId) const;

 private:
  // Records by permission id, each inside its map node.
  using Index = std::map<uint16_t, PermissionsRecord>;

  // The scan's permission id per user and server (see PermissionsTable.cpp).
  class UserServerIds;

  void admit(uint32_t address, const uint8_t* image, UserServerIds& byUserServer);
  uint16_t allocateId() const;
  // Permission ids of the user's records, in id order.
  std::vector<uint16_t> recordsOf(uint16_t userId) const;
  // Replaces a record by one with a new id and the given rights and hotkey.
  bool rewrite(uint16_t permissionId, uint32_t rights, uint32_t hotkey);
  bool rewriteHotkey(uint16_t permissionId, uint32_t hotkey);
  bool acceptTransferCall(const Uid& sender);
  void applyTransfer(const WideName& name, uint16_t userId);
  void setAdminHotkeys(uint16_t userId, const std::vector<Uid>& servers,
                       const std::vector<uint32_t>& hotkeys);
  void setHotkeysOfExistingRecords(uint16_t userId, const std::vector<Uid>& servers,
                                   const std::vector<uint32_t>& hotkeys);

  const UserTable& users_;
  Index index_;
  uint16_t nextId_ = 1;

  bool newTransfer_ = true;
  Uid transferSender_;
  RightsByServer pending_;
  uint64_t lastTransferCallMs_ = 0;
};
