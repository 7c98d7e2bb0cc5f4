// A request on one user's rights or hotkeys, or the answer to a rights or
// hotkey change (0x6C, 51 bytes): purpose (20, UserDataPurpose), user name
// (21).
#pragma once

#include "matrixapp/base/WideName.h"
#include "matrixapp/packets/UidPacket.h"

class DatabaseUserData : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x6C;
  static constexpr size_t kSize = 51;

  DatabaseUserData(const Uid& destination, int32_t purpose, const WideName& user);
  // From `size` (at least 4) received bytes.
  DatabaseUserData(const uint8_t* bytes, size_t size);

  int32_t purpose() const { return purpose_; }
  const WideName& user() const { return user_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kPurposeOffset = 20;
  static constexpr size_t kUserOffset = 21;
  int32_t purpose_ = 0;
  WideName user_;
};

// CLEAR RIGHTS and GET RIGHTS are refused to stations and the SNMP agent
// while commissioning; the two clears also need a sender the change rule
// admits. A refused GET RIGHTS gets no answer; the hotkey requests are
// always answered with the user's (possibly no) hotkeys.
class DatabaseUserDataZor : public DatabaseUserData {
 public:
  using DatabaseUserData::DatabaseUserData;
  int process() override;

 private:
  bool refusedWhileCommissioning() const;
  bool clearRights(bool refused);
  void sendRights();
  bool clearHotkeys();
  void sendHotkeys();
};
