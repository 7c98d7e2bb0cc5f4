// The rights of one user on one server pod, with the user's hotkey for it,
// in a 24-byte flash slot:
//   0 permission id, LE   2 user id, LE   4 server Uid (8)
//   12 rights   13 second byte   14 hotkey   15 0xFF fill (8)   23 marker
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/base/Uid.h"
#include "matrixapp/db/AbstractRecord.h"

class PermissionsRecord : public AbstractRecord {
 public:
  static constexpr uint32_t SLOT_SIZE = 24;
  // Rights values as stored.
  enum Rights : uint32_t { NONE = 0, VIEW = 1, NORM = 2, POWER = 3, PREEMTIVE = 4 };

  PermissionsRecord(uint32_t address, uint16_t permissionId, uint16_t userId, const Uid& server,
                    uint32_t rights, uint32_t secondByte, uint32_t hotkey);
  // From a live slot image.
  PermissionsRecord(uint32_t address, const uint8_t* image);

  size_t slotSize() const override { return SLOT_SIZE; }

  uint16_t permissionId;
  uint16_t userId;
  Uid server;
  uint32_t rights;
  uint32_t secondByte;  // always 0 in records this system makes; unused
  uint32_t hotkey;      // 0: no hotkey

 protected:
  void writeFields(uint8_t* image) const override;
};

// "NONE", "VIEW", "NORM", "POWER", "PREEMTIVE"; "" above 4.
const char* rightsName(uint32_t rights);

std::ostream& operator<<(std::ostream& os, const PermissionsRecord& record);
