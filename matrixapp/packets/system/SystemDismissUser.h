// A request to dismiss a user (0x89, 80 bytes): the user's name (20-49) and
// the administrator's (50-79). The switch only confirms it.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class SystemDismissUser : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x89;
  static constexpr size_t kSize = 80;

  SystemDismissUser(const Uid& destination, const WideName& user, const WideName& admin);
  // From `size` (at least 4) received bytes.
  SystemDismissUser(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const WideName& admin() const { return admin_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  // No line end after the information part.
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kAdminOffset = 50;
  WideName user_;
  WideName admin_;
};

// Answers SystemResult DISMISS USER with result true; the names are not
// used.
class SystemDismissUserZor : public SystemDismissUser {
 public:
  using SystemDismissUser::SystemDismissUser;
  int process() override;
};
