// A whole user list (0x69, long form): from byte 20 the entries
// (UserList); the count follows from the length. The switch sends it to
// the management software.
#pragma once

#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/user/UserList.h"

class DatabaseUserListNet : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x69;

  DatabaseUserListNet(const Uid& destination, UserList users);
  // From `size` (at least 4) received bytes: as many whole entries as came.
  DatabaseUserListNet(const uint8_t* bytes, size_t size);

  const UserList& users() const { return users_; }

  // 20 + 61 per user, kept to 16 bits.
  size_t getSize() const override;
  void byteize(uint8_t* out) const override;
  // A line end only with the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  UserList users_;
};

// For a sender the change rule admits, creates each listed user or updates
// the one of that name (others stay); answered with GOT USER LIST and the
// result.
class DatabaseUserListNetZor : public DatabaseUserListNet {
 public:
  using DatabaseUserListNet::DatabaseUserListNet;
  int process() override;
};
