// The names the system packets print for their codes; a code a table does
// not list prints as "" unless said otherwise.
#pragma once

#include <cstdint>

class SystemNames {
 public:
  // 0 "SET", 1 "GET", 2 "RESPONSE".
  static const char* action(uint32_t action);
  // 1 "RESULT" .. 13 "AUTO_LOGIN" as System prints them (9 has no name).
  static const char* purpose(uint32_t purpose);
  // The same as SystemResult prints them: 13 is "AUTO LOGIN".
  static const char* resultPurpose(uint32_t purpose);
  // 0 "OK USER" .. 5 "OK USER LDAP"; any other "UNKNOWN RESULT".
  static const char* loginResult(uint32_t result);
  // 1 "RUR QUERY", 2 "ZOR RESPONSE".
  static const char* discoveryPurpose(uint32_t purpose);
  // 0 "NOT SUPPORTED" .. 3 "INVALID DESTINATION".
  static const char* invalidReason(uint32_t reason);
  // "TRUE" or "FALSE".
  static const char* flag(bool on) { return on ? "TRUE" : "FALSE"; }
};
