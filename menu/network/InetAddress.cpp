/*
 * Holds an IPv4 address as four bytes, the most significant first, with a validity flag and a host
 * name text. Numbers, parsed text and bytes from a stream all end in setBytes(), which stores the
 * bytes, marks the address valid and derives the host name from them; copying takes over all three
 * as they are. Text goes through a strict parser that must use up the whole string before anything
 * is stored.
 */
#include "menu/network/InetAddress.h"

#include "lib/lang/Exception.h"
#include "lib/menu/DataInputStream.h"

using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace inet_address {

constexpr int kLongestText = 255;
constexpr int kLargestNumber = 255;
constexpr int kLongestNumber = 3;

// One decimal number 0..255 of `text` from `position` up to the next dot
// or the end; false when there is none. `position` ends after it.
bool readNumber(const String& text, int& position, uint8_t& number) {
  int value = 0;
  int digits = 0;
  while (position < text.length() && text.charAt(position) != '.') {
    const char c = text.charAt(position++);
    // The fourth digit ends the parse, so value stays at 999 or less and cannot overflow. Leading
    // zeros are accepted and read as decimal: "010" is 10.
    if (c < '0' || c > '9' || ++digits > kLongestNumber) return false;
    value = value * 10 + (c - '0');
  }
  // No digits means an empty part, as in "1..2.3" or after a trailing dot.
  if (digits == 0 || value > kLargestNumber) return false;
  number = static_cast<uint8_t>(value);
  return true;
}

// The dotted decimal form: four numbers and three dots, nothing else.
bool parseDotted(const String& text, uint8_t (&bytes)[InetAddress::kSize]) {
  int position = 0;
  for (int i = 0; i < InetAddress::kSize; ++i) {
    if (i > 0 && (position >= text.length() || text.charAt(position++) != '.')) return false;
    if (!readNumber(text, position, bytes[i])) return false;
  }
  // Refuses anything after the fourth number: "1.2.3.4.5" stops at position 7 of 9.
  return position == text.length();
}

}  // namespace inet_address

InetAddress::InetAddress(uint32_t value) {
  // Split by shifts, so the result does not depend on the machine's byte order: 0x7F000001 gives
  // 127, 0, 0, 1.
  const uint8_t bytes[kSize] = {static_cast<uint8_t>(value >> 24),
                                static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value)};
  setBytes(bytes);
}

InetAddress::InetAddress(const String& text) { init(text); }

InetAddress::InetAddress(const InetAddress& other) : Object() { *this = other; }

InetAddress& InetAddress::operator=(const InetAddress& other) {
  if (this == &other) return *this;
  hostName_ = other.hostName_;
  for (int i = 0; i < kSize; ++i) address_[i] = other.address_[i];
  valid_ = other.valid_;
  return *this;
}

InetAddress::~InetAddress() = default;

int InetAddress::byteAt(int index) const {
  if (index < 0 || index >= kSize)
    throw new classlib::IndexOutOfBoundsException(String("InetAddress::byteAt: index=") + index);
  return address_[index];
}

String InetAddress::getHostAddress() const {
  // The casts to int make each byte be written as a number and not as a character.
  String text(static_cast<int>(address_[0]));
  for (int i = 1; i < kSize; ++i) text.append('.').append(static_cast<int>(address_[i]));
  return text;
}

void InetAddress::read(classlib::InputStream* stream) {
  if (stream == nullptr) throw new classlib::NullPointerException("InetAddress::read");
  classlib::DataInputStream data(stream);
  // Read into a local buffer first, so a stream that fails part way leaves the address unchanged.
  uint8_t bytes[kSize];
  data.readFully(bytes, kSize);
  setBytes(bytes);
}

void InetAddress::write(classlib::OutputStream* stream) const {
  if (stream == nullptr) throw new classlib::NullPointerException("InetAddress::write");
  stream->write(address_, kSize);
}

classlib::Object* InetAddress::clone() const { return new InetAddress(*this); }

bool InetAddress::equals(const Object* other) const {
  const auto* address = dynamic_cast<const InetAddress*>(other);
  if (address == nullptr) return false;
  // Two addresses that are not valid are equal whatever their bytes; the host name takes no part
  // in the comparison.
  if (!valid_) return !address->valid_;
  for (int i = 0; i < kSize; ++i)
    if (address_[i] != address->address_[i]) return false;
  return true;
}

uint32_t InetAddress::toValue() const {
  // Each byte is widened to unsigned before its shift, since 128 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(address_[0]) << 24 | static_cast<uint32_t>(address_[1]) << 16 |
         static_cast<uint32_t>(address_[2]) << 8 | address_[3];
}

int InetAddress::hashCode() const { return static_cast<int>(toValue()); }

String InetAddress::toString() const {
  if (!valid_) return "invalid address";
  return hostName_ + " / " + getHostAddress();
}

void InetAddress::init(const String& text) {
  if (text.isEmpty() || text.length() > inet_address::kLongestText)
    throw new classlib::IllegalArgumentException("InetAddress<init>");
  // Only the dotted decimal form: names are never looked up.
  uint8_t bytes[kSize];
  // Well-formed length but wrong form is an IoException, unlike the empty or overlong text above.
  if (!inet_address::parseDotted(text, bytes))
    throw new classlib::IoException("InetAddress::init: unknown host");
  setBytes(bytes);
}

void InetAddress::setBytes(const uint8_t* bytes) {
  for (int i = 0; i < kSize; ++i) address_[i] = bytes[i];
  valid_ = true;
  hostName_ = getHostAddress();
}
