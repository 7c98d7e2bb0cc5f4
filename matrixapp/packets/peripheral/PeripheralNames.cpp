/*
 * Translates the codes in keyboard and mouse packets into text for printing. Codes that run from 0
 * without gaps index plain arrays, codes with gaps are looked up in code and name pairs, and bit
 * masks become the joined names of their set bits. The array and bit lookups give an empty string
 * for a value they have no name for, so printing goes on.
 */
#include "matrixapp/packets/peripheral/PeripheralNames.h"

#include "matrixapp/packets/CodeNames.h"

namespace {

// Names come in table order with nothing between them: LED bits 0x05 give "SCRCAP". Set bits
// missing from the table are skipped, and 0 gives an empty string.
template <size_t N>
std::string namesOfBits(const code_names::NamedCode (&table)[N], uint8_t bits) {
  std::string names;
  for (const code_names::NamedCode& entry : table) {
    if (bits & entry.code) names += entry.name;
  }
  return names;
}

// Tables whose codes are 0, 1, 2, ... in order.
template <size_t N>
const char* nameAt(const char* const (&names)[N], uint8_t code) {
  // The bound comes from the array itself, so adding a name at the end extends the range by
  // itself.
  return code < N ? names[code] : "";
}

// The codes jump from 3 to 16, so this table stores each code beside its name.
const code_names::NamedCode kKeyboardModes[] = {{0, "UNUSED"}, {1, "1"},    {2, "2"},
                                                {3, "3"},      {16, "SUN"}, {17, "USB"}};
// The position is the code: DE is 4, and inserting a name in the middle would shift all the later
// ones.
const char* const kCountries[] = {"US", "DK", "FI", "FR",  "DE", "GR", "IT",
                                  "NL", "NO", "PT", "ESP", "SE", "CH", "GB"};
const code_names::NamedCode kLeds[] = {{0x01, "SCR"}, {0x02, "NUM"}, {0x04, "CAP"}, {0x08, "COM"}};
const char* const kKeyboardTypes[] = {"NONE", "101_104", "SUN", "USB", "RS6000"};
const char* const kMouseTypes[] = {"NONE",   "2BTN",      "3BTN",     "3BTNINTELLI", "5BTNEXPLORER",
                                   "SERIAL", "TRACKBALL", "SUNTYPE5", "USB",         "OTHER"};
const code_names::NamedCode kMouseStatus[] = {
    {0x01, "MSE"}, {0x02, "SCR"}, {0x04, "PRO"}, {0x08, "SCA"}};
const code_names::NamedCode kFlushBuffers[] = {{0x01, "MOUSE"}, {0x02, "KEYBOARD"}};
// These purposes use the high four bits and the buffers above the low two, so each lookup ignores
// the other's bits when given the same byte.
const code_names::NamedCode kFlushPurposes[] = {
    {0x10, "COMPLETE"}, {0x20, "RESPONSE"}, {0x40, "SET"}, {0x80, "GET"}};
const uint8_t kSampleRates[] = {10, 20, 40, 60, 80, 100, 200};
const char* const kResolutions[] = {"0", "1", "2", "3"};
const char* const kTones[] = {"48Mhz",  "24Mhz",  "12Mhz", "6Mhz", "2Mhz",
                              "750Khz", "375Khz", "31Khz", "Stop"};
const char* const kScrollDriverTypes[] = {"NONE", "3 BUTTON", "5 BUTTON"};

}  // namespace

const char* PeripheralNames::keyboardMode(uint8_t mode) {
  return code_names::nameOf(kKeyboardModes, mode);
}
const char* PeripheralNames::country(uint8_t country) { return nameAt(kCountries, country); }
std::string PeripheralNames::ledsOn(uint8_t bits) { return namesOfBits(kLeds, bits); }
const char* PeripheralNames::keyboardType(uint8_t type) { return nameAt(kKeyboardTypes, type); }
const char* PeripheralNames::mouseType(uint8_t type) { return nameAt(kMouseTypes, type); }
std::string PeripheralNames::mouseStatus(uint8_t bits) { return namesOfBits(kMouseStatus, bits); }
std::string PeripheralNames::flushBuffers(uint8_t bits) { return namesOfBits(kFlushBuffers, bits); }
std::string PeripheralNames::flushPurposes(uint8_t bits) {
  return namesOfBits(kFlushPurposes, bits);
}

// The rate is its own name, so the table serves just as a list of accepted values: 100 gives "100"
// and 50 gives an empty string.
std::string PeripheralNames::sampleRate(uint8_t rate) {
  for (uint8_t named : kSampleRates) {
    if (named == rate) return std::to_string(rate);
  }
  return "";
}

const char* PeripheralNames::resolution(uint8_t resolution) {
  return nameAt(kResolutions, resolution);
}
const char* PeripheralNames::tone(uint8_t tone) { return nameAt(kTones, tone); }
const char* PeripheralNames::scrollDriverType(uint8_t type) {
  return nameAt(kScrollDriverTypes, type);
}
