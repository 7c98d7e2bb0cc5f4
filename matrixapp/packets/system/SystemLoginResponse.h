// The answer to a station's login (0x83, 57 bytes): the user name (20-49)
// and the result (50). Only sent: the factory never builds one from
// received bytes.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

// The result byte of SystemLoginResponse.
enum SystemLoginResult : uint32_t {
  OK_USER = 0,
  OK_ADMIN = 1,
  FAIL_PW = 2,
  FAIL_BUSY = 3,
  FAIL_ACCESS = 4,
  OK_USER_LDAP = 5,
};

class SystemLoginResponse : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x83;
  static constexpr size_t kSize = 57;

  SystemLoginResponse(const Uid& destination, const WideName& user, uint32_t result);
  // From `size` (at least 4) received bytes.
  SystemLoginResponse(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  uint32_t result() const { return result_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kResultOffset = 50;
  WideName user_;
  uint32_t result_ = 0;
};

class SystemLoginResponseZor : public SystemLoginResponse {
 public:
  using SystemLoginResponse::SystemLoginResponse;
  int process() override { return 1; }
};
