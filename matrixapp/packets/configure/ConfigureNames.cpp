/*
 * Turns the numeric codes of the configure packets into the words their prints show. Codes listed
 * as pairs are searched by nameIn(), while runs without gaps index a plain array. nameIn() gives
 * null for an unlisted code and its callers replace that with their own fallback, so a print can
 * stream the result unchecked.
 */
#include "matrixapp/packets/configure/ConfigureNames.h"

namespace configure_names {

struct NamedCode {
  uint32_t code;
  const char* name;
};

const NamedCode kPurposes[] = {
    {1, "NAME"}, {6, "SUN COUNTRY"}, {8, "UID"}, {9, "DATE TIME"}, {10, "ACTIVE TIME"}};
// Indexed by the action code itself, so the order is fixed by the wire values; kAck must stay the
// last index, since action() uses it as its bound.
const char* const kActions[] = {"SET", "GET", "RESPONSE", "ACK"};
constexpr uint32_t kAck = 3;

constexpr uint32_t kFirstLayout = 33;
// 23 names for the codes 33 to 55; one inserted in the middle would shift the codes after it.
const char* const kLayouts[] = {
    "US",         "UNIX",     "FRENCH",   "DANISH",   "GERMAN",    "ITALIAN", "DUTCH",  "NORWEGIAN",
    "PORTUGUESE", "SPANISH",  "SWEDISH",  "SWISS_F",  "SWISS_GER", "UK",      "KOREAN", "TAIWANESE",
    "JAPAN",      "CANADIAN", "HUGARIAN", "CZECHIAN", "RUSSIAN",   "LATVIAN", "TURKISH"};

const NamedCode kNetPurposes[] = {{32, "LDAP"}, {33, "DISABLE_LDAP"}};

const NamedCode kDebugSwitches[] = {
    {0, "NONE"},         {1, "CRITICAL_ERRORS"}, {2, "PAXON_LEVEL1"},
    {3, "PAXON_LEVEL2"}, {4, "BDTP_ERRORS"},     {5, "BDTP_ALL"},
    {6, "ROUTES"},       {7, "STATIC_DATABASE"}, {8, "DYNAMIC_DATABASE"},
    {9, "ETHERNET"},     {10, "LDAP"},           {12, "SNMP"},
    {16, "OSD_LEVEL6"},  {17, "OSD_LEVEL7"}};

template <size_t N>
const char* nameIn(const NamedCode (&table)[N], uint32_t code) {
  for (const NamedCode& entry : table) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

}  // namespace configure_names

using configure_names::nameIn;

const char* ConfigureNames::action(uint32_t action, bool withAck) {
  if (action > configure_names::kAck || (action == configure_names::kAck && !withAck)) return "";
  return configure_names::kActions[action];
}

const char* ConfigureNames::purpose(uint32_t purpose) {
  const char* name = nameIn(configure_names::kPurposes, purpose);
  return name ? name : "";
}

const char* ConfigureNames::sunLayout(uint32_t layout) {
  // One unsigned comparison covers both ends: 34 gives index 1, "UNIX", while 32 wraps to
  // 4294967295 and fails the test below.
  const uint32_t index = layout - configure_names::kFirstLayout;  // wraps below the first
  return index < sizeof configure_names::kLayouts / sizeof configure_names::kLayouts[0]
             ? configure_names::kLayouts[index]
             : "";
}

const char* ConfigureNames::netPurpose(uint32_t purpose) {
  const char* name = nameIn(configure_names::kNetPurposes, purpose);
  return name ? name : "";
}

std::string ConfigureNames::debugSwitch(uint32_t number) {
  const char* name = nameIn(configure_names::kDebugSwitches, number);
  return name ? name : std::to_string(number);
}
