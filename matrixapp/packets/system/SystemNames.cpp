#include "matrixapp/packets/system/SystemNames.h"

#include <cstddef>

namespace system_names {

template <size_t N>
const char* nameAt(const char* const (&names)[N], uint32_t code) {
  return code < N ? names[code] : "";
}

const char* const kActions[] = {"SET", "GET", "RESPONSE"};
const char* const kPurposes[] = {"",
                                 "RESULT",
                                 "FORCE",
                                 "COMMAND LINE",
                                 "CHANGE PASSWD",
                                 "USER SETTINGS",
                                 "USER STATUS",
                                 "DISMISS USER",
                                 "DISMISS SERVER",
                                 "",
                                 "SELF TEST",
                                 "DISCOVERY",
                                 "INFO",
                                 "AUTO_LOGIN"};

}  // namespace system_names

const char* SystemNames::action(uint32_t action) {
  return system_names::nameAt(system_names::kActions, action);
}
const char* SystemNames::purpose(uint32_t purpose) {
  return system_names::nameAt(system_names::kPurposes, purpose);
}
