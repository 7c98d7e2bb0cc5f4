// The names the configure packets print for their codes; a code a table
// does not list prints as "".
#pragma once

#include <cstdint>

class ConfigureNames {
 public:
  // 0 "SET", 1 "GET", 2 "RESPONSE"; 3 "ACK" only `withAck` (ConfigureNet).
  static const char* action(uint32_t action, bool withAck = false);
  // 1 "NAME", 6 "SUN COUNTRY", 8 "UID", 9 "DATE TIME", 10 "ACTIVE TIME".
  static const char* purpose(uint32_t purpose);
};
