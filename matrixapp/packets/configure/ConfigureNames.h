// The names the configure packets print for their codes; a code a table
// does not list prints as "" (a debug switch as its number).
#pragma once

#include <cstdint>
#include <string>

class ConfigureNames {
 public:
  // 0 "SET", 1 "GET", 2 "RESPONSE"; 3 "ACK" only `withAck` (ConfigureNet).
  static const char* action(uint32_t action, bool withAck = false);
  // 1 "NAME", 6 "SUN COUNTRY", 8 "UID", 9 "DATE TIME", 10 "ACTIVE TIME".
  static const char* purpose(uint32_t purpose);
  // 33 "US" to 55 "TURKISH".
  static const char* sunLayout(uint32_t layout);
  // 32 "LDAP", 33 "DISABLE_LDAP".
  static const char* netPurpose(uint32_t purpose);
  // The switch's name ("NONE", "CRITICAL_ERRORS", ...) for the switches
  // that have one here, else its number in decimal.
  static std::string debugSwitch(uint32_t number);
};
