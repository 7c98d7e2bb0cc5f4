// A user's login at a station (0x82, 86 bytes): user name (20-49) and
// password (50-79). The password is never printed.
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class SystemLoginQuery : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x82;
  static constexpr size_t kSize = 86;

  SystemLoginQuery(const Uid& destination, const WideName& user, const WideName& password);
  // From `size` (at least 4) received bytes.
  SystemLoginQuery(const uint8_t* bytes, size_t size);

  const WideName& user() const { return user_; }
  const WideName& password() const { return password_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kUserOffset = 20;
  static constexpr size_t kPasswordOffset = 50;
  WideName user_;
  WideName password_;
};

// A login from a port without a recorded link (then process() gives 0), or
// while the unit is being commissioned, is answered FAIL ACCESS at once and
// checks nothing; otherwise it goes to the login worker, which answers it.
// A full login queue is answered FAIL BUSY at once: the dispatch thread
// never waits for the worker.
class SystemLoginQueryZor : public SystemLoginQuery {
 public:
  using SystemLoginQuery::SystemLoginQuery;
  int process() override;

 private:
  void answer(uint32_t result) const;
};
