// Software-capability bits a unit reports in its system information.
#pragma once

#include <cstdint>
#include <ostream>

enum Capability : uint32_t {
  CAP_LDAP = 1,
  CAP_SNMP = 2,
  CAP_MDM = 4,
  CAP_DUAL_PORT = 8,
  CAP_USABILITY_FEATURES = 16,
  CAP_MULTIMEDIA_FEATURES = 32,
};

// Writes "Capabilities:" and the tag of every set bit, e.g.
// "Capabilities:[LDAP][MULTIMEDIA FEATURES]" for 0x21; no line end.
std::ostream& printCapabilities(std::ostream& out, uint32_t bits);
