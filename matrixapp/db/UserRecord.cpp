/*
 * Converts a user account to and from its flash slot image, and prints it for traces. The image
 * constructor and writeFields() share one set of offsets, so the two directions must change
 * together.
 */
#include "matrixapp/db/UserRecord.h"

namespace {
// Name and password take 30 bytes each, which puts the password at 2 + 30 and the priority at 32 +
// 30.
enum : size_t { ID = 0, NAME = 2, PASSWORD = 32, PRIORITY = 62, SETTINGS = 63 };
}  // namespace

UserRecord::UserRecord(uint32_t address, uint16_t id, const WideName& name,
                       const WideName& password, uint32_t priority, const UserSettings& settings)
    : AbstractRecord(address),
      id(id),
      name(name),
      password(password),
      priority(priority),
      settings(settings) {}

UserRecord::UserRecord(uint32_t address, const uint8_t* image)
    : AbstractRecord(address),
      id(getLe16(image + ID)),
      name(image + NAME),
      password(image + PASSWORD),
      priority(image[PRIORITY]),
      settings(image + SETTINGS) {}

void UserRecord::writeFields(uint8_t* image) const {
  putLe16(image + ID, id);
  name.toBytes(image + NAME);
  password.toBytes(image + PASSWORD);
  // Only the low byte is stored, so a priority above 255 would read back as a different one.
  image[PRIORITY] = static_cast<uint8_t>(priority);
  settings.toBytes(image + SETTINGS);
}

std::ostream& operator<<(std::ostream& os, const UserRecord& r) {
  const auto flags = os.flags();
  os << " UserID " << std::dec << r.id << "\t Priority : ";
  // A priority that matches none of the three prints as nothing.
  if (r.priority == UserRecord::USER) os << "USER";
  if (r.priority == UserRecord::ADMIN) os << "ADMIN";
  if (r.priority == UserRecord::SUPERUSER) os << "SUPERUSER";
  os << " \t Addr 0x" << std::hex << r.address() << " Username : " << r.name
     << (r.name.length() < 6 ? "\t\t" : "\t") << "\nUserSettings:" << r.settings << "\n";
  os.flags(flags);
  return os;
}
