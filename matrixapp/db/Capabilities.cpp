/*
 * Prints the tags of the set bits in table order; bits without an entry are skipped, so 0 gives
 * just the "Capabilities:" prefix.
 */
#include "matrixapp/db/Capabilities.h"

std::ostream& printCapabilities(std::ostream& out, uint32_t bits) {
  static const struct {
    uint32_t bit;
    const char* tag;
  } kTags[] = {
      {CAP_LDAP, "[LDAP]"},
      {CAP_SNMP, "[SNMP]"},
      {CAP_MDM, "[MDM]"},
      {CAP_DUAL_PORT, "[DUAL PORT]"},
      {CAP_USABILITY_FEATURES, "[USABILITY FEATURES]"},
      {CAP_MULTIMEDIA_FEATURES, "[MULTIMEDIA FEATURES]"},
  };
  out << "Capabilities:";
  for (const auto& t : kTags) {
    if (bits & t.bit) out << t.tag;
  }
  return out;
}
