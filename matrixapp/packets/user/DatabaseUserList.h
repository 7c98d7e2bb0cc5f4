// One part of the user list (0x68, always 205 bytes): last-packet flag
// (20), entry count (21, at most 3), from 22 the entries (UserList). The
// switch sends it to any asker but the management software.
#pragma once

#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/user/UserList.h"

class DatabaseUserList : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x68;
  static constexpr size_t kSize = 205;
  static constexpr size_t kMaxUsers = 3;

  // `users` holds at most kMaxUsers, which the caller keeps to.
  DatabaseUserList(const Uid& destination, bool last, UserList users);
  // From `size` (at least 4) received bytes; a count above 3 reads 3.
  DatabaseUserList(const uint8_t* bytes, size_t size);

  bool last() const { return last_; }
  const UserList& users() const { return users_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kLastOffset = 20;
  static constexpr size_t kCountOffset = 21;
  static constexpr size_t kEntriesOffset = 22;
  bool last_ = false;
  UserList users_;
};

// Never applied.
class DatabaseUserListZor : public DatabaseUserList {
 public:
  using DatabaseUserList::DatabaseUserList;
  int process() override { return 1; }
};
