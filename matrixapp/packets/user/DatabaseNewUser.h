// Create a user (0x62, 81 bytes): name (20-49), password (50-79) and
// priority (80).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseNewUser : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x62;
  static constexpr size_t kSize = 81;

  DatabaseNewUser(const Uid& destination, const WideName& user, const WideName& password,
                  uint32_t priority);
  // From `size` (at least 4) received bytes.
  DatabaseNewUser(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const WideName& password() const { return password_; }
  uint32_t priority() const { return priority_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // The password never shows.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kPasswordOffset = 50;
  static constexpr size_t kPriorityOffset = 80;
  WideName user_;
  WideName password_;
  uint32_t priority_ = 0;
};

// Creates the user for a sender the change rule admits; answered with
// USER CREATED and the result.
class DatabaseNewUserZor : public DatabaseNewUser {
 public:
  using DatabaseNewUser::DatabaseNewUser;
  int process() override;
};
