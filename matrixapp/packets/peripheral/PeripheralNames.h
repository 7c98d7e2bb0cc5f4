// The names the peripheral packets print for their codes. A code that a
// table does not list has no name (""); bit sets give the names of their
// set bits run together, in table order.
#pragma once

#include <cstdint>
#include <string>

class PeripheralNames {
 public:
  static const char* keyboardMode(uint8_t mode);
  static const char* country(uint8_t country);
  static std::string ledsOn(uint8_t bits);
  static const char* keyboardType(uint8_t type);
  static const char* mouseType(uint8_t type);
  static std::string mouseStatus(uint8_t bits);
  static std::string flushBuffers(uint8_t bits);
  static std::string flushPurposes(uint8_t bits);
  // Reports per second: only 10, 20, 40, 60, 80, 100 and 200 have a name.
  static std::string sampleRate(uint8_t rate);
  static const char* resolution(uint8_t resolution);
  static const char* tone(uint8_t tone);
  static const char* scrollDriverType(uint8_t type);
  static const char* yesNo(uint8_t value) { return value ? "YES" : "NO"; }
};
