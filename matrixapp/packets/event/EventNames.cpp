/*
 * Turns type and result codes into text by table lookup. Each public method pairs a table with the
 * code of its first entry, and nameFrom does the range check and the indexing. A name's position
 * is therefore its code, and an entry inserted in the middle would shift all names after it. The
 * results are string literals, so they are never null and stay valid for the whole run.
 */
#include "matrixapp/packets/event/EventNames.h"

#include <cstddef>

namespace event_names {

// Names of the codes first, first + 1, ...
template <size_t N>
const char* nameFrom(const char* const (&names)[N], uint32_t first, uint32_t code) {
  // N is deduced from the array, so the range follows the table's length. For device types, 18 -
  // 17 = 1 gives "CIP OFF", while 27 - 17 = 10 equals N and gives "".
  return code >= first && code - first < N ? names[code - first] : "";
}

constexpr uint32_t kConfigDeviceType = 27;

const char* const kDeviceTypes[] = {"CIP ON",  "CIP OFF", "ZOR ON",  "ZOR OFF", "KIV ON",
                                    "KIV OFF", "ERM ON",  "ERM OFF", "RCM ON",  "RCM OFF"};
const char* const kUserTypes[] = {
    "LOGIN_USER",          "LOGIN_ADMIN",     "LOGIN_AUTOMATIC",       "LOGOUT_BY_USER",
    "LOGOUT_BY_TIMER",     "LOGOUT_BY_ADMIN", "FAILED_LOGIN_PASSWORD", "FAILED_LOGIN_USERNAME",
    "USER_LOGOUT_BY_ADMIN"};
const char* const kNameTypes[] = {"USER_UPDATED", "USER_DELETED", "NEW_USER", "NAME_UPDATED"};
const char* const kPasswordTypes[] = {"PASSWORD"};
// Fourteen names, for the codes 65 to 78.
const char* const kSwitchTypes[] = {
    "USER NORMAL",          "USER PRIVATE",  "USER SCAN",
    "USER BROADCAST",       "USER NONE",     "ADMIN NORMAL",
    "ADMIN NORMAL_PREEMPT", "ADMIN PRIVATE", "ADMIN PRIVATE_PREEMPT",
    "ADMIN FORCE",          "ADMIN NONE",    "USER BIOS",
    "ADMIN BIOS",           "USER VIEW"};
const char* const kSwitchResults[] = {"OK CONNECTED", "FAIL IN PRIVATE", "FAIL IN BROADCAST",
                                      "FAIL ADMIN", "FAIL IN BIOS"};

}  // namespace event_names

// 27 comes right after the table's last code, 26, but is handled apart because its name depends on
// the caller.
const char* EventNames::deviceType(uint32_t type, bool withConfig) {
  if (type == event_names::kConfigDeviceType) return withConfig ? "CONFIG" : "";
  return event_names::nameFrom(event_names::kDeviceTypes, 17, type);
}

const char* EventNames::userType(uint32_t type) {
  return event_names::nameFrom(event_names::kUserTypes, 1, type);
}
const char* EventNames::nameType(uint32_t type) {
  return event_names::nameFrom(event_names::kNameTypes, 32, type);
}
const char* EventNames::passwordType(uint32_t type) {
  return event_names::nameFrom(event_names::kPasswordTypes, 48, type);
}
const char* EventNames::switchType(uint32_t type) {
  return event_names::nameFrom(event_names::kSwitchTypes, 65, type);
}
const char* EventNames::switchResult(uint32_t result) {
  return event_names::nameFrom(event_names::kSwitchResults, 224, result);
}
