// Delete a user with all the user's rights (0x64, 50 bytes): name (20-49).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseDeleteUser : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x64;
  static constexpr size_t kSize = 50;
  // Deleting this user tells the SNMP agent.
  static constexpr const char* kSnmpUser = "snmpUser";

  DatabaseDeleteUser(const Uid& destination, const WideName& user);
  // From `size` (at least 4) received bytes.
  DatabaseDeleteUser(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  WideName user_;
};

// Deletes the user for a sender the change rule admits; answered with USER
// DELETED and the result; a deleted "snmpUser" is then told to the SNMP
// agent.
class DatabaseDeleteUserZor : public DatabaseDeleteUser {
 public:
  using DatabaseDeleteUser::DatabaseDeleteUser;
  int process() override;
};
