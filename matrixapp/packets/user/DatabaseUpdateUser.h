// Change a user (0x63, 111 bytes): old name (20-49), new name (50-79),
// password (80-109) and priority (110).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseUpdateUser : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x63;
  static constexpr size_t kSize = 111;

  DatabaseUpdateUser(const Uid& destination, const WideName& oldName, const WideName& newName,
                     const WideName& password, uint32_t priority);
  // From `size` (at least 4) received bytes.
  DatabaseUpdateUser(const uint8_t* bytes, size_t size);

  const WideName& oldName() const { return oldName_; }
  const WideName& newName() const { return newName_; }
  const WideName& password() const { return password_; }
  uint32_t priority() const { return priority_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // The password never shows; no line end.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kOldNameOffset = 20;
  static constexpr size_t kNewNameOffset = 50;
  static constexpr size_t kPasswordOffset = 80;
  static constexpr size_t kPriorityOffset = 110;
  WideName oldName_;
  WideName newName_;
  WideName password_;
  uint32_t priority_ = 0;
};

// Changes the user for a sender the change rule admits; answered with
// UPDATED USER and the result.
class DatabaseUpdateUserZor : public DatabaseUpdateUser {
 public:
  using DatabaseUpdateUser::DatabaseUpdateUser;
  int process() override;
};
