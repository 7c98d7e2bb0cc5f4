// The names the system packets print for their codes; a code a table does
// not list prints as "".
#pragma once

#include <cstdint>

class SystemNames {
 public:
  // 0 "SET", 1 "GET", 2 "RESPONSE".
  static const char* action(uint32_t action);
  // 1 "RESULT" .. 13 "AUTO_LOGIN" as System prints them (9 has no name).
  static const char* purpose(uint32_t purpose);
};
