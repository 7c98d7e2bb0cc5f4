// A user's status at a server (0x88, 60 bytes): the server pod's Uid
// (20-27), keyboard type (28), mouse type (29) and the user's name (30-59).
// The switch takes no action on it.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class SystemUserStatus : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x88;
  static constexpr size_t kSize = 60;

  SystemUserStatus(const Uid& destination, const Uid& server, uint32_t keyboardType,
                   uint32_t mouseType, const WideName& user);
  // From `size` (at least 4) received bytes.
  SystemUserStatus(const uint8_t* bytes, size_t size);

  const Uid& server() const { return server_; }
  uint32_t keyboardType() const { return keyboardType_; }
  uint32_t mouseType() const { return mouseType_; }
  const WideName& user() const { return user_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // No line end after the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kServerOffset = 20;
  static constexpr size_t kKeyboardOffset = 28;
  static constexpr size_t kMouseOffset = 29;
  static constexpr size_t kUserOffset = 30;
  Uid server_;
  uint32_t keyboardType_ = 0;
  uint32_t mouseType_ = 0;
  WideName user_;
};

class SystemUserStatusZor : public SystemUserStatus {
 public:
  using SystemUserStatus::SystemUserStatus;
  int process() override { return 1; }
};
