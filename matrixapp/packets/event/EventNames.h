// The names the event packets print for their type and result codes. A code
// a table does not list prints as "" (nothing between the brackets).
#pragma once

#include <cstdint>

class EventNames {
 public:
  // 17 "CIP ON" .. 26 "RCM OFF"; 27 "CONFIG" only where `withConfig` (the
  // single device event prints it, the multiple one does not).
  static const char* deviceType(uint32_t type, bool withConfig);
  static const char* userType(uint32_t type);
  static const char* nameType(uint32_t type);
  static const char* passwordType(uint32_t type);
  static const char* switchType(uint32_t type);
  static const char* switchResult(uint32_t result);
};
