// The auto-login setting (0x8D, 22 bytes): action (20) and the auto-login
// flag (21, any non-zero byte counts as set). The switch takes no action
// on it.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class SystemAutoLogin : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x8D;
  static constexpr size_t kSize = 22;

  SystemAutoLogin(const Uid& destination, uint32_t action, bool autoLogin);
  // From `size` (at least 4) received bytes.
  SystemAutoLogin(const uint8_t* bytes, size_t size);

  uint32_t action() const { return action_; }
  bool autoLogin() const { return autoLogin_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kActionOffset = 20;
  static constexpr size_t kAutoLoginOffset = 21;
  uint32_t action_ = 0;
  bool autoLogin_ = false;
};

class SystemAutoLoginZor : public SystemAutoLogin {
 public:
  using SystemAutoLogin::SystemAutoLogin;
  int process() override { return 1; }
};
