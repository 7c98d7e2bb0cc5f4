// A request about a unit as a whole (0x80, 22 bytes): action (20) and
// purpose (21). Of its purposes the switch sends and acts on INFO (12), the
// system information of a unit.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class System : public UidPacket {
 public:
  static constexpr uint8_t kCommand = 0x80;
  static constexpr size_t kSize = 22;
  enum Purpose : uint32_t { INFO = 12 };

  System(const Uid& destination, uint32_t action, uint32_t purpose);
  // From `size` (at least 4) received bytes.
  System(const uint8_t* bytes, size_t size);

  uint32_t action() const { return action_; }
  uint32_t purpose() const { return purpose_; }

  size_t getSize() const override { return kSize; }
  void byteize(uint8_t* out) const override;
  void print(std::ostream& out, uint32_t mask) const override;

 private:
  static constexpr size_t kActionOffset = 20;
  static constexpr size_t kPurposeOffset = 21;
  uint32_t action_ = 0;
  uint32_t purpose_ = 0;
};

// INFO (whatever the action): the switch answers with its own system
// information when the request is addressed to it (its Uid or family 0xF2),
// and for a server pod connected to it with the pod's stored information;
// anything else is not answered. The answer goes to the asker on the port
// the request came from.
class SystemZor : public System {
 public:
  using System::System;
  int process() override;
};
