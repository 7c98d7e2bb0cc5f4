// A local user account in its 90-byte flash slot:
//   0  id, little-endian        2  name (30-byte WideName wire form)
//   32 password (same form)     62 priority (low byte)
//   63 settings (7 bytes)       70 0xFF fill   89 marker
#pragma once

#include <cstdint>
#include <ostream>

#include "matrixapp/base/WideName.h"
#include "matrixapp/db/AbstractRecord.h"
#include "matrixapp/db/UserSettings.h"

class UserRecord : public AbstractRecord {
 public:
  static constexpr uint32_t SLOT_SIZE = 90;
  enum Priority : uint32_t { USER = 1, ADMIN = 15, SUPERUSER = 255 };
  // The administrator account every unit has.
  static constexpr const char* ADMIN_NAME = "admin";

  UserRecord(uint32_t address, uint16_t id, const WideName& name, const WideName& password,
             uint32_t priority, const UserSettings& settings = UserSettings());
  // From a live slot image.
  UserRecord(uint32_t address, const uint8_t* image);

  size_t slotSize() const override { return SLOT_SIZE; }

  uint16_t id;
  WideName name;
  WideName password;
  uint32_t priority;
  UserSettings settings;

 protected:
  void writeFields(uint8_t* image) const override;
};

// The trace form of a record; never shows the password.
std::ostream& operator<<(std::ostream& os, const UserRecord& record);
