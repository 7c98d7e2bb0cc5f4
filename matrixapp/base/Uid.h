// The 8-byte identifier of every unit in the system (server pods, switches,
// user stations, the management application, the SNMP agent, the console
// menu). It addresses every application packet and keys the device and user
// databases. Byte 6 is the device family, which packets are routed by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class WideName;

// Device family codes (byte 6) that the system gives a role. Other codes may
// still be valid; see Uid::isValidType.
enum class DeviceFamily : uint8_t {
  NONE = 0x00,
  SERVER_POD = 0x10,
  SERVER_POD_ALT = 0x11,  // second form of a server pod, routed as 0x10
  SWITCH = 0x20,
  USER_STATION = 0x40,
  MANAGEMENT = 0x70,
  SNMP_AGENT = 0x75,
  CONSOLE_MENU = 0x77,
  BROADCAST_ALL_STATIONS = 0xF1,
  BROADCAST_THIS_SWITCH = 0xF2,
  BROADCAST = 0xF3,
};

// A plain copyable value. A Uid whose family code is invalid is the empty
// Uid (all zero, not valid), except one built from a family code alone.
// Comparisons look at the 8 bytes only, never at the valid flag.
class Uid {
 public:
  static constexpr size_t kSize = 8;
  static constexpr size_t kFamilyIndex = 6;

  // The empty Uid.
  Uid() = default;
  // From 8 wire bytes; the empty Uid when `wire` is null or the family code
  // is invalid.
  explicit Uid(const uint8_t* wire);
  // From the first `available` of 8 wire bytes; missing bytes read as 0.
  Uid(const uint8_t* wire, size_t available);
  Uid(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5, uint8_t b6,
      uint8_t b7);
  // All bytes 0 but the family; valid as the code is, but the code is kept
  // even when it is invalid.
  explicit Uid(DeviceFamily family);

  // Back to the empty Uid.
  void invalidate();
  // Sets the valid flag from the family code and returns it.
  bool validate();
  bool isValid() const { return valid_; }
  static bool isValidType(uint8_t familyCode);

  // Index above 7 does nothing. Clears the valid flag: validate afterwards.
  void setByte(size_t index, uint8_t value);
  // Byte `index` (0 to 7); 0 for an index above 7.
  uint8_t byte(size_t index) const { return index < kSize ? bytes_[index] : 0; }
  DeviceFamily family() const { return static_cast<DeviceFamily>(bytes_[kFamilyIndex]); }
  // A pod in its BIOS form (family 0x11, type byte 0xN) as its normal form
  // (family 0x10, type 0x10 | (N & 7)), which is how it is connected and
  // routed; any other Uid as it is.
  Uid normalPodForm() const;
  const uint8_t* data() const { return bytes_; }

  // Copies the 8 bytes to `destination`.
  void toBytes(uint8_t* destination) const;

  // memcmp-like order over the 8 bytes: the order of every map keyed by Uid.
  int compare(const Uid& other) const;
  bool equals(const Uid& other) const { return compare(other) == 0; }
  bool operator==(const Uid& other) const { return compare(other) == 0; }
  bool operator!=(const Uid& other) const { return compare(other) != 0; }
  bool operator<(const Uid& other) const { return compare(other) < 0; }
  bool operator>(const Uid& other) const { return compare(other) > 0; }

  // '0'..'9', 'A'..'F' for the low 4 bits of `value`.
  static char hexDigit(uint8_t value);
  // The 12 upper-case hexadecimal digits of bytes 0 to 5 as a name.
  void toHexName(WideName& name) const;

 private:
  uint8_t bytes_[kSize] = {};
  bool valid_ = false;
};

// "[0x01:0x1A:0x0E:000005:0x10:0x10]": upper-case hexadecimal, bytes 3 to 5
// run together. Leaves the stream in decimal with upper case on.
std::ostream& operator<<(std::ostream& os, const Uid& uid);
