// Base of the configure packets (0xC0 to 0xC7): a UidPacket whose byte 20
// is its action (SET, GET, RESPONSE). Each class adds its own fields after
// it. Prints: label, header and Uids as the mask selects, then for the
// information bit " Info: Action[" and the action's name.
#pragma once

#include "matrixapp/packets/UidPacket.h"

class ConfigurePacket : public UidPacket {
 public:
  static constexpr size_t kActionOffset = 20;

  uint32_t action() const { return action_; }

 protected:
  // From the unit's own Uid to `destination`: a packet of `size` bytes.
  ConfigurePacket(uint8_t command, size_t size, const Uid& destination, uint32_t action);
  // From `size` (at least 4) received bytes: the header, both Uids and the
  // action.
  ConfigurePacket(const uint8_t* bytes, size_t size);

  // The header, both Uids and the action: the first 21 bytes of byteize.
  void writeConfigureStart(uint8_t* out) const;
  // The label, header and Uids, and " Info: Action[name" when the mask has
  // the information bit (then true: the class goes on with its own part).
  // False when nothing more is to be printed. ACK has a name `withAck`.
  bool printConfigureStart(std::ostream& out, uint32_t mask, const char* label,
                           bool withAck = false) const;

 private:
  uint32_t action_ = 0;
};
