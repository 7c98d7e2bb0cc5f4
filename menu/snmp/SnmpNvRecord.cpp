/*
 * Moves the SNMP settings between the EEPROM, a byte image and decoded members. Loading runs
 * readSnmpConfig() and then decode(); storing runs reset(), which encodes every field, and then
 * writeSnmpConfig(). Both directions share image_, so a read replaces whatever reset() had
 * encoded, and a setter's value reaches the device only through write(kCurrent). The field helpers
 * take a record offset, and addressField() turns a destination index into one.
 */
#include "menu/snmp/SnmpNvRecord.h"

#include <fcntl.h>

#include "lib/lang/Exception.h"
#include "menu/EepromAccess.h"
#include "menu/MenuSettings.h"

using classlib::String;

// File-specific names: unity builds put several files in one unit.
namespace {

const char kSnmpReadBusy[] = "readSnmpConfig() eeprom busy waiting 100ms ";
const char kSnmpWriteBusy[] = "writeSnmpConfig() eeprom busy waiting 100ms ";
const char kBlankTrapAddress[] = "0.0.0.0";
constexpr int kIpv4Bytes = 4;
constexpr long kLargestIpv4Byte = 255;

// The value of the decimal digits `text` begins with (0 for none); anything
// above 255 counts as 256.
long leadingAddressNumber(const String& text) {
  long value = 0;
  for (int i = 0; i < text.length() && text.charAt(i) >= '0' && text.charAt(i) <= '9'; ++i) {
    value = value * 10 + (text.charAt(i) - '0');
    // Leaving at the first value above 255 keeps the sum from overflowing however long the digits
    // run: "300" grows 3, 30, 300 and returns 256.
    if (value > kLargestIpv4Byte) return kLargestIpv4Byte + 1;
  }
  return value;
}

uint8_t trapAddressByte(const String& number) {
  // Leading zeros are plain decimal, so "010" gives 10; a text without a leading digit gives 0,
  // and "300" comes back as 256 and is stored as 0.
  const long value = leadingAddressNumber(number);
  return static_cast<uint8_t>(value <= kLargestIpv4Byte ? value : 0);
}

}  // namespace

SnmpNvRecord::SnmpNvRecord() {
  // The state byte alone tells a blank record from a used one, so the other 80 bytes are fetched
  // only when they will be decoded.
  readSnmpConfig(kOffset, 1);
  if (image_[kStateField] == kBlankState) {
    reset(kDefaults);
    static_cast<void>(writeSnmpConfig(kOffset, kSize));
  } else {
    read();
  }
}

void SnmpNvRecord::read() {
  // A throw here skips decode(), so the decoded settings keep their earlier values.
  readSnmpConfig(kOffset, kSize);
  decode();
}

bool SnmpNvRecord::write(int mode) {
  reset(mode);
  return writeSnmpConfig(kOffset, kSize);
}

void SnmpNvRecord::reset(int mode) {
  if (mode == kDefaults) {
    const MenuSettings settings;
    enabled_ = false;
    readCommunity_ = settings.snmpReadCommunity();
    writeCommunity_ = settings.snmpWriteCommunity();
    // Must follow the assignment of readCommunity_, whose new value it copies.
    trapCommunity_ = readCommunity_;
    for (int d = 0; d < kDestinations; ++d) {
      trapAddress_[d] = kBlankTrapAddress;
      trapMask_[d] = 0;
    }
  }
  // The byte is built anew, so other state bits are dropped: a loaded 0x03 is stored as 0x01. It
  // can never become the blank mark 0xFF.
  image_[kStateField] = enabled_ ? 0x01 : 0x00;
  encodeCommunityName(kReadCommunityField, readCommunity_);
  encodeCommunityName(kWriteCommunityField, writeCommunity_);
  encodeCommunityName(kTrapCommunityField, trapCommunity_);
  for (int d = 0; d < kDestinations; ++d) {
    encodeAddress(addressField(d), trapAddress_[d]);
    encodeMask(addressField(d) + kMaskInDestination, trapMask_[d]);
  }
}

void SnmpNvRecord::decode() {
  enabled_ = (image_[kStateField] & 0x01) != 0;
  readCommunity_ = decodeCommunityName(kReadCommunityField);
  writeCommunity_ = decodeCommunityName(kWriteCommunityField);
  trapCommunity_ = decodeCommunityName(kTrapCommunityField);
  for (int d = 0; d < kDestinations; ++d) {
    trapAddress_[d] = decodeAddress(addressField(d));
    trapMask_[d] = decodeMask(addressField(d) + kMaskInDestination);
  }
}

String SnmpNvRecord::getTrapAddress(int destination) const {
  checkDestination(destination);
  return trapAddress_[destination];
}

void SnmpNvRecord::setTrapAddress(int destination, const String& address) {
  checkDestination(destination);
  trapAddress_[destination] = address;
}

uint32_t SnmpNvRecord::getTrapMask(int destination) const {
  checkDestination(destination);
  return trapMask_[destination];
}

void SnmpNvRecord::setTrapMask(int destination, uint32_t mask) {
  checkDestination(destination);
  trapMask_[destination] = mask;
}

bool SnmpNvRecord::readSnmpConfig(uint16_t offset, uint8_t count) {
  EepromAccess eeprom(O_RDONLY, kSnmpReadBusy);
  // Exceptions are thrown as pointers, so a handler has to catch a pointer type.
  if (!eeprom.isOpen() || !eeprom.seek(offset)) throw new classlib::IoException();
  const int read = eeprom.read(image_, count);
  if (read < 0) throw new classlib::IoException("FileInputStream::read");
  // Part of a record would mix old bytes with new ones.
  if (read < count) throw new classlib::IoException();
  return true;
}

bool SnmpNvRecord::writeSnmpConfig(uint16_t offset, uint8_t count) {
  EepromAccess eeprom(O_WRONLY, kSnmpWriteBusy);
  return eeprom.seek(offset) && eeprom.write(image_, count);
}

void SnmpNvRecord::encodeCommunityName(int field, const String& name) {
  // All 16 bytes are written, which clears the tail of a longer earlier name.
  for (int i = 0; i < kNameLength; ++i)
    image_[field + i] = i < name.length() ? static_cast<uint8_t>(name.charAt(i)) : 0;
}

String SnmpNvRecord::decodeCommunityName(int field) const {
  // The length limit matters for a full 16-character name: it has no NUL, and the scan would
  // otherwise run on into the next field.
  int length = 0;
  while (length < kNameLength && image_[field + length] != 0) ++length;
  return String(reinterpret_cast<const char*>(image_ + field), length);
}

void SnmpNvRecord::encodeAddress(int field, const String& address) {
  // Without this case an empty text would find no dot below and leave the old address in place.
  if (address.isEmpty()) {
    for (int i = 0; i < kIpv4Bytes; ++i) image_[field + i] = 0;
    return;
  }
  int start = 0;
  for (int byte = 0; byte < kIpv4Bytes - 1; ++byte) {
    const int dot = address.indexOf('.', start);
    if (dot < 0) return;
    image_[field + byte] = trapAddressByte(address.substring(start, dot));
    start = dot + 1;
  }
  // Parsing stops at the first non-digit, so in "1.2.3.4.5" the fourth byte becomes 4.
  image_[field + kIpv4Bytes - 1] = trapAddressByte(address.substring(start));
}

String SnmpNvRecord::decodeAddress(int field) const {
  String text;
  for (int i = 0; i < kIpv4Bytes; ++i) {
    if (i > 0) text.append('.');
    text.append(static_cast<int>(image_[field + i]));
  }
  return text;
}

void SnmpNvRecord::encodeMask(int field, uint32_t mask) {
  // Low byte first: 0xFFFFFDFF is stored as FF FD FF FF.
  for (int k = 0; k < 4; ++k) image_[field + k] = static_cast<uint8_t>(mask >> (8 * k));
}

uint32_t SnmpNvRecord::decodeMask(int field) const {
  uint32_t mask = 0;
  // Starts at the highest byte, so each shift moves the earlier bytes up and the result undoes
  // encodeMask().
  for (int k = 3; k >= 0; --k) mask = mask << 8 | image_[field + k];
  return mask;
}

int SnmpNvRecord::addressField(int destination) {
  return kFirstDestinationField + destination * kDestinationFieldSize;
}

void SnmpNvRecord::checkDestination(int destination) {
  if (destination < 0 || destination >= kDestinations)
    throw new classlib::IndexOutOfBoundsException("SnmpNvRecord::checkDestination");
}
