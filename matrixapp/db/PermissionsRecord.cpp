/*
 * Turns a permission record into its flash slot bytes and back, and prints it for traces. Both
 * directions go through the same byte offsets, so what writeFields stores is what the image
 * constructor reads. Rights, second byte and hotkey are 32 bits wide in memory but take one byte
 * each in the slot, so they must lie in 0 to 255 to come back unchanged.
 */
#include "matrixapp/db/PermissionsRecord.h"

namespace {
enum : size_t { PERMISSION_ID = 0, USER_ID = 2, SERVER = 4, RIGHTS = 12, SECOND = 13, HOTKEY = 14 };
}  // namespace

PermissionsRecord::PermissionsRecord(uint32_t address, uint16_t permissionId, uint16_t userId,
                                     const Uid& server, uint32_t rights, uint32_t secondByte,
                                     uint32_t hotkey)
    : AbstractRecord(address),
      permissionId(permissionId),
      userId(userId),
      server(server),
      rights(rights),
      secondByte(secondByte),
      hotkey(hotkey) {}

PermissionsRecord::PermissionsRecord(uint32_t address, const uint8_t* image)
    : AbstractRecord(address),
      permissionId(getLe16(image + PERMISSION_ID)),
      userId(getLe16(image + USER_ID)),
      server(image + SERVER),
      rights(image[RIGHTS]),
      secondByte(image[SECOND]),
      hotkey(image[HOTKEY]) {}

// Leaves bytes 15 to 23 of the image as the caller set them.
void PermissionsRecord::writeFields(uint8_t* image) const {
  putLe16(image + PERMISSION_ID, permissionId);
  putLe16(image + USER_ID, userId);
  server.toBytes(image + SERVER);
  image[RIGHTS] = static_cast<uint8_t>(rights);
  image[SECOND] = static_cast<uint8_t>(secondByte);
  image[HOTKEY] = static_cast<uint8_t>(hotkey);
}

const char* rightsName(uint32_t rights) {
  static const char* const kNames[] = {"NONE", "VIEW", "NORM", "POWER", "PREEMTIVE"};
  // Being unsigned, rights needs no lower check.
  return rights <= PermissionsRecord::PREEMTIVE ? kNames[rights] : "";
}

std::ostream& operator<<(std::ostream& os, const PermissionsRecord& r) {
  // Saved because std::hex would otherwise stay set on the caller's stream.
  const auto flags = os.flags();
  os << std::dec << " PermissionsID: " << r.permissionId << " \t Server " << r.server
     << " Rights: " << rightsName(r.rights) << " \t Addr 0x" << std::hex << r.address()
     << "\t User ID: " << std::dec << r.userId << "\t Hotkey: " << std::hex << r.hotkey;
  os.flags(flags);
  return os;
}
