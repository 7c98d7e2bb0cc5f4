/*
 * Converts a six-byte hardware address between colon text, raw bytes and a stream, and keeps text,
 * bytes and a hash of the bytes side by side. Parsing fills a local buffer first, and the object
 * takes it over only when the whole text was good; a failure zeroes the object instead. New bytes
 * go in through setBytes(), which recomputes the hash, and the text is set after it. Equality uses
 * that hash as a quick way out before comparing bytes, so the two must not drift apart.
 */
#include "menu/network/MacAddress.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/menu/DataInputStream.h"
#include "lib/util/StringTokenizer.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace mac_address {

// Six parts of two characters and five colons: 6 * 2 + 5 = 17.
constexpr int kNotationLength = 17;
constexpr int kPartLength = 2;
const char kZeroNotation[] = "00:00:00:00:00:00";

String lowerCaseNotation(const uint8_t* bytes) {
  static const char kDigits[] = "0123456789abcdef";
  String text;
  for (int i = 0; i < MacAddress::kSize; ++i) {
    if (i > 0) text.append(':');
    // High half first: 0xB3 gives 0xB3 >> 4 = 11, "b", then 0xB3 & 0x0F = 3, "3".
    text.append(kDigits[bytes[i] >> 4]).append(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace mac_address

// The member defaults, zero bytes and hash 0, already agree with this text, since six zero bytes
// hash to 0.
MacAddress::MacAddress() : text_(mac_address::kZeroNotation) {}

// Delegating first gives setValue() a complete zero address to work on.
MacAddress::MacAddress(const String& text) : MacAddress() { setValue(text); }

MacAddress::MacAddress(const MacAddress& other) : Object() { *this = other; }

MacAddress& MacAddress::operator=(const MacAddress& other) {
  if (this == &other) return *this;
  text_ = other.text_;
  for (int i = 0; i < kSize; ++i) bytes_[i] = other.bytes_[i];
  hash_ = other.hash_;
  return *this;
}

MacAddress::~MacAddress() = default;

void MacAddress::setValue(const String& text) {
  uint8_t bytes[kSize];
  try {
    parseInternal(text, bytes);
  } catch (classlib::Exception* e) {
    delete e;  // reported as the notation's fault
    reset();
    throw new classlib::IllegalArgumentException("MacAddress::setValue: invalid notation!");
  }
  setBytes(bytes);
  // Keeps the spelling of the input, so two equal addresses can print differently: "-1" stays "-1"
  // here, where read() would give "ff".
  text_ = text.toUpperCase();
}

void MacAddress::read(classlib::InputStream* stream) {
  if (stream == nullptr) throw new classlib::NullPointerException("MacAddress::read");
  // Zeroed before reading, so a stream that fails or ends early leaves the zero address and not
  // the previous one.
  reset();
  classlib::DataInputStream data(stream);
  uint8_t bytes[kSize];
  data.readFully(bytes, kSize);
  setBytes(bytes);
  text_ = mac_address::lowerCaseNotation(bytes_);
}

void MacAddress::write(classlib::OutputStream* stream) const {
  if (stream == nullptr) throw new classlib::NullPointerException("MacAddress::write");
  stream->write(bytes_, kSize);
}

void MacAddress::checkDeviceName(const String& name) {
  if (name.isEmpty() || name.length() > kLongestDeviceName)
    throw new classlib::IllegalArgumentException("MacAddress::checkDeviceName");
}

classlib::Object* MacAddress::clone() const { return new MacAddress(*this); }

bool MacAddress::equals(const Object* other) const {
  const auto* address = dynamic_cast<const MacAddress*>(other);
  // Equal bytes give equal hashes, so a differing hash settles it. Equal hashes do not: last bytes
  // 01:00 and 00:25 after four zero bytes both hash to 37, so the loop has to decide.
  if (address == nullptr || address->hash_ != hash_) return false;
  for (int i = 0; i < kSize; ++i)
    if (bytes_[i] != address->bytes_[i]) return false;
  return true;
}

void MacAddress::parseInternal(const String& text, uint8_t (&bytes)[kSize]) {
  if (text.length() != mac_address::kNotationLength)
    throw new classlib::IllegalArgumentException("MacAddress::parseInternal: wrong length!");
  classlib::StringTokenizer parts(text.toUpperCase(), ":");
  if (parts.countTokens() != kSize)
    throw new classlib::IllegalArgumentException("MacAddress::parseInternal: wrong token count!");
  for (uint8_t& byte : bytes) {
    const String part = parts.nextToken();
    // Total length and part count do not fix the shape: "0:00A:5E:1F:02:B3" has 17 characters and
    // six parts, and is stopped here.
    if (part.length() != mac_address::kPartLength)
      throw new classlib::IllegalArgumentException(
          "MacAddress::parseInternal: wrong number format!");
    // The cast keeps the low eight bits, so a signed part wraps: "-1" becomes 0xFF and "-F", which
    // is -15, becomes 0xF1.
    byte = static_cast<uint8_t>(classlib::Integer::parseInt(part, 16));
  }
}

void MacAddress::reset() {
  const uint8_t zeros[kSize] = {};
  setBytes(zeros);
  text_ = mac_address::kZeroNotation;
}

void MacAddress::setBytes(const uint8_t* bytes) {
  uint32_t hash = 0;
  for (int i = 0; i < kSize; ++i) {
    bytes_[i] = bytes[i];
    // Unsigned, because six rounds of * 37 can exceed 32 bits and must wrap in a defined way. Last
    // bytes 01:02 after zeros give 1 * 37 + 2 = 39.
    hash = hash * 37 + bytes[i];
  }
  hash_ = static_cast<int>(hash);
}
