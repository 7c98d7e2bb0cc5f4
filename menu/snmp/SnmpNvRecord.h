// The console menu's working copy of the SNMP settings record, 81 bytes at
// offset 1360 of the configuration EEPROM: the raw image and the decoded
// settings, kept apart. The accessors change only the settings; reset()
// encodes the settings into the image, decode() the image into the
// settings; only the constructor, read() and write() touch the EEPROM.
//
// Record layout (record offsets; EEPROM offset = 1360 + record offset):
//   0      state: bit 0 set = enabled (written as 0x00 or 0x01; 0xFF =
//          blank, whatever the rest holds)
//   1, 17, 33   read, write and trap community names, 16 bytes each: the
//          name's first 16 characters, NUL-padded (no NUL after 16)
//   49, 57, 65, 73   trap destinations 1 to 4, IPv4, first number first
//   53, 61, 69, 77   their trap masks, 32-bit, least significant byte first
// A blank record becomes the defaults: disabled, the read and write
// community settings (MenuSettings; the trap community is the read one),
// addresses "0.0.0.0", masks 0.
//
// EEPROM access follows EepromAccess's rule with the busy messages
// "readSnmpConfig() eeprom busy waiting 100ms " and "writeSnmpConfig()
// eeprom busy waiting 100ms ". A failed read throws IoException (empty
// message when the device cannot be opened or positioned or gives fewer
// bytes than asked for, "FileInputStream::read" when the read fails); a
// failed write only returns false.
//
// A value used by one thread; no lock.
#pragma once

#include <cstdint>

#include "lib/lang/String.h"

class SnmpNvRecord {
 public:
  static constexpr int kOffset = 1360;
  static constexpr int kSize = 81;
  static constexpr int kDestinations = 4;
  static constexpr int kNameLength = 16;
  // Reset modes.
  static constexpr int kDefaults = 0;
  static constexpr int kCurrent = 1;

  // Reads the state byte; a blank record is reset to the defaults and
  // written back (that write's result is not looked at), any other is read
  // whole and decoded. A failed read throws.
  SnmpNvRecord();

  // Reads the whole record again and decodes it; a failed read throws.
  void read();
  // reset(mode), then writes the whole image; true when every byte was
  // written. Even on false the image and settings keep what was to be
  // written.
  bool write(int mode);
  // kDefaults: every setting to its default; kCurrent: keeps them. Then
  // encodes all of them into the image.
  void reset(int mode);
  void decode();

  // The raw image, kSize bytes, as last read or encoded.
  const uint8_t* image() const { return image_; }

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  classlib::String getReadCommunityName() const { return readCommunity_; }
  void setReadCommunityName(const classlib::String& name) { readCommunity_ = name; }
  classlib::String getWriteCommunityName() const { return writeCommunity_; }
  void setWriteCommunityName(const classlib::String& name) { writeCommunity_ = name; }
  classlib::String getTrapCommunityName() const { return trapCommunity_; }
  void setTrapCommunityName(const classlib::String& name) { trapCommunity_ = name; }
  // `destination` 0 to 3 (trap destinations 1 to 4); the address in dotted
  // form. IndexOutOfBoundsException "SnmpNvRecord::checkDestination" for
  // another index.
  classlib::String getTrapAddress(int destination) const;
  void setTrapAddress(int destination, const classlib::String& address);
  uint32_t getTrapMask(int destination) const;
  void setTrapMask(int destination, uint32_t mask);

 private:
  // Record offsets of the fields.
  static constexpr int kStateField = 0;
  static constexpr int kReadCommunityField = 1;
  static constexpr int kWriteCommunityField = 17;
  static constexpr int kTrapCommunityField = 33;
  static constexpr int kFirstDestinationField = 49;
  static constexpr int kDestinationFieldSize = 8;  // address, then mask
  static constexpr int kMaskInDestination = 4;
  static constexpr uint8_t kBlankState = 0xFF;

  // `count` bytes between the start of the image and the EEPROM at
  // `offset`.
  bool readSnmpConfig(uint16_t offset, uint8_t count);
  bool writeSnmpConfig(uint16_t offset, uint8_t count);

  void encodeCommunityName(int field, const classlib::String& name);
  classlib::String decodeCommunityName(int field) const;
  // Scans "a.b.c.d" dot by dot: each number between dots goes to the next
  // byte (0 when above 255), the rest after the third dot to the fourth; a
  // text with fewer dots leaves the bytes after its last number as they
  // were. An empty text gives four zero bytes.
  void encodeAddress(int field, const classlib::String& address);
  classlib::String decodeAddress(int field) const;
  void encodeMask(int field, uint32_t mask);
  uint32_t decodeMask(int field) const;
  static int addressField(int destination);
  static void checkDestination(int destination);

  uint8_t image_[kSize] = {};
  bool enabled_ = false;
  classlib::String readCommunity_;
  classlib::String writeCommunity_;
  classlib::String trapCommunity_;
  classlib::String trapAddress_[kDestinations];
  uint32_t trapMask_[kDestinations] = {};
};
