/*
 * Turns numeric codes from the system packets into the text their printouts show. Lookups index a
 * constant table through one bounds-checked helper, so an entry's position in its table is its
 * code. The pointers returned refer to string literals: they stay valid for the whole run and must
 * not be freed.
 */
#include "matrixapp/packets/system/SystemNames.h"

#include <cstddef>

namespace system_names {

template <size_t N>
const char* nameAt(const char* const (&names)[N], uint32_t code) {
  // N is deduced from the array, so adding a name widens the accepted range by itself. With the 14
  // purposes, 13 gives the last name and 14 gives "" rather than a null pointer.
  return code < N ? names[code] : "";
}

const char* const kActions[] = {"SET", "GET", "RESPONSE"};
// The empty entry at 9 holds its place: without it SELF TEST would move from 10 to 9 and the names
// after it would shift too.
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
constexpr uint32_t kAutoLogin = 13;
const char* const kLoginResults[] = {"OK USER",   "OK ADMIN",    "FAIL PW",
                                     "FAIL BUSY", "FAIL ACCESS", "OK USER LDAP"};
const char* const kDiscoveryPurposes[] = {"", "RUR QUERY", "ZOR RESPONSE"};
const char* const kInvalidReasons[] = {"NOT SUPPORTED", "INVALID SIZE", "PARSE ERROR",
                                       "INVALID DESTINATION"};

}  // namespace system_names

const char* SystemNames::action(uint32_t action) {
  return system_names::nameAt(system_names::kActions, action);
}

const char* SystemNames::purpose(uint32_t purpose) {
  return system_names::nameAt(system_names::kPurposes, purpose);
}

const char* SystemNames::resultPurpose(uint32_t purpose) {
  return purpose == system_names::kAutoLogin ? "AUTO LOGIN" : SystemNames::purpose(purpose);
}

const char* SystemNames::loginResult(uint32_t result) {
  const char* name = system_names::nameAt(system_names::kLoginResults, result);
  // No entry of the login table is empty, so an empty name here means the code was past the end,
  // as 6 is.
  return *name ? name : "UNKNOWN RESULT";
}

const char* SystemNames::discoveryPurpose(uint32_t purpose) {
  return system_names::nameAt(system_names::kDiscoveryPurposes, purpose);
}

const char* SystemNames::invalidReason(uint32_t reason) {
  return system_names::nameAt(system_names::kInvalidReasons, reason);
}
