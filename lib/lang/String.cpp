/*
 * Implements a mutable byte string on top of std::string, going by the stored length so that NUL
 * bytes are ordinary content. Null texts and bad ranges are rejected before the bytes are touched,
 * so a failed check leaves the string as it was. The + operators copy this string and call append,
 * whose overloads meet in appendBytes, where the length limit is enforced. Substring, trimming,
 * case conversion and reversal build a std::string and move it into the private constructor.
 * equals compares whole contents while hashCode samples long strings, so equal strings share a
 * hash but a shared hash does not prove equality.
 */
#include "lib/lang/String.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "lib/lang/Character.h"
#include "lib/lang/Exception.h"

namespace classlib {
namespace {

[[noreturn]] void throwNull(const char* operation) { throw new NullPointerException(operation); }

// `what` names the value, e.g. "index=", and the value follows in decimal.
[[noreturn]] void throwIndex(const char* what, int value) {
  throw new StringIndexOutOfBoundsException(String(what) + value);
}

// The messages of one operation's range checks (substring, getChars).
struct RangeMessages {
  // begin and end finish with "=" because throwIndex appends the offending number; reversed is
  // thrown as it stands.
  const char* begin;
  const char* end;
  const char* reversed;
};
constexpr RangeMessages kSubstring{"String::substring: beginIndex=", "String::substring: endIndex=",
                                   "String::substring: endIndex < beginIndex"};
constexpr RangeMessages kGetChars{"String::getChars: srcBegin=", "String::getChars: srcEnd=",
                                  "String::getChars: srcEnd < srcBegin"};

// A range begin .. end - 1 of a string of `length` characters. The builds
// throw different classes for a reversed range.
void checkRange(int begin, int end, int length, const RangeMessages& messages) {
  // A begin equal to length passes, which permits an empty range at the very end. Begin is tested
  // before end, so (4, -1) on "abc" reports beginIndex=4.
  if (begin < 0 || begin > length) throwIndex(messages.begin, begin);
  if (end < 0 || end > length) throwIndex(messages.end, end);
#if CLASSLIB_MENU
  if (end < begin) throw new IllegalArgumentException(messages.reversed);
#else
  if (end < begin) throw new Exception(messages.reversed);
#endif
}

// `count` bytes: those of `text` up to its first NUL, then NUL bytes.
std::string countedCopy(const char* text, int count) {
  // The buffer starts as `count` NUL bytes, so the loop only has to overwrite the front: "abc"
  // with count 5 becomes a, b, c, NUL, NUL.
  std::string bytes(static_cast<size_t>(count), '\0');
  // The count is tested before text[i] is read, so a count of 0 reads nothing and the byte after a
  // NUL is never reached.
  for (int i = 0; i < count && text[i] != '\0'; ++i) bytes[i] = text[i];
  return bytes;
}

// Classification takes the byte as unsigned char: a byte above 127 held in
// a signed char would be a negative table index.
bool isGraphic(char c) { return std::isgraph(static_cast<unsigned char>(c)) != 0; }

// `bytes` is a by-value parameter, so the mapping changes a copy and the caller's string keeps its
// contents.
std::string mapped(std::string bytes, char (*map)(char)) {
  for (char& c : bytes) c = map(c);
  return bytes;
}

}  // namespace

String::String(const char* text) {
  // The check has to come before the assignment, because building a std::string from a null
  // pointer is undefined. An initializer list would run too early for it.
  if (text == nullptr) throwNull("String::<init>(const char *)");
  bytes_ = text;
}

#if CLASSLIB_MENU
String::String(const char* text, int count) {
  if (text == nullptr) throwNull("String::<init>(const char *, int)");
  // A negative count must be stopped here: converted to size_t in countedCopy it would become a
  // huge length.
  if (count < 0) throwIndex("count=", count);
  bytes_ = countedCopy(text, count);
}
#else
String::String(const char* text, int offset, int count) {
  if (text == nullptr) throwNull("String::<init>(const char *, int, int)");
  // The offset is checked before the count, so when both are negative the message reports the
  // offset.
  if (offset < 0) throwIndex("offset=", offset);
  if (count < 0) throwIndex("count=", count);
  bytes_ = countedCopy(text + offset, count);
}
#endif

String::String(int value) : bytes_(std::to_string(value)) {}

String::String(Unsigned value) : bytes_(std::to_string(value)) {}

// Takes finished bytes with their full length, including embedded NULs that the const char*
// constructor would cut at.
String::String(std::string bytes) : bytes_(std::move(bytes)) {}

String::~String() = default;

String& String::operator=(const char* text) {
  if (text == nullptr) throwNull("String::operator=(const char *)");
  bytes_ = text;
  return *this;
}

char String::charAt(int index) const {
  if (index < 0 || index >= length()) throwIndex("index=", index);
  return bytes_[index];
}

void String::setCharAt(int index, char c) {
  if (index < 0 || index >= length()) throwIndex("index=", index);
  bytes_[index] = c;
}

int String::indexOf(char c, int fromIndex) const {
  // An empty string accepts every non-negative start and finds nothing, since find returns npos
  // for a position past the end. For a non-empty one, a start equal to length() is already an
  // error.
  if (fromIndex < 0 || (!isEmpty() && fromIndex >= length())) {
    throwIndex("String::indexOf: fromIndex=", fromIndex);
  }
  const size_t found = bytes_.find(c, fromIndex);
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

int String::lastIndexOf(char c) const {
  const size_t found = bytes_.rfind(c);
  return found == std::string::npos ? -1 : static_cast<int>(found);
}

bool String::startsWith(const String& prefix, int offset) const {
  if (offset < 0) throwIndex("String::startsWith: offset=", offset);
  // In 64 bits: an offset near the int limit must not wrap.
  if (int64_t{offset} + prefix.length() > length()) return false;
  // The length test above guarantees offset <= length(), so compare cannot throw
  // std::out_of_range. It compares by size and does not stop at a NUL.
  return bytes_.compare(offset, prefix.bytes_.size(), prefix.bytes_) == 0;
}

bool String::endsWith(const String& suffix) const {
  // A longer suffix would make the offset below negative, and startsWith would throw where the
  // answer is simply false.
  if (suffix.length() > length()) return false;
  return startsWith(suffix, length() - suffix.length());
}

bool String::regionMatches(int thisOffset, const String& other, int otherOffset, int len) const {
  // In 64 bits: offset + len must not wrap past the checks.
  if (thisOffset < 0 || int64_t{thisOffset} + len > length()) {
    throw new StringIndexOutOfBoundsException("String::regionMatches: thisOffset");
  }
  if (otherOffset < 0 || int64_t{otherOffset} + len > other.length()) {
    throw new StringIndexOutOfBoundsException("String::regionMatches: otherOffset");
  }
  // A negative len must not reach compare, where it would turn into a huge count. It can also let
  // an offset beyond the end through the checks: offset 5 with len -3 gives 2, within "abc".
  if (len <= 0) return true;
  return bytes_.compare(thisOffset, len, other.bytes_, otherOffset, len) == 0;
}

bool String::equalsIgnoreCase(const String& other) const {
  // Equal lengths are also what keeps index i inside `other` in the loop.
  if (other.length() != length()) return false;
  for (size_t i = 0; i < bytes_.size(); ++i) {
    if (Character::toLowerCase(bytes_[i]) != Character::toLowerCase(other.bytes_[i])) return false;
  }
  return true;
}

void String::getChars(int srcBegin, int srcEnd, char* dst, int dstBegin) const {
  checkRange(srcBegin, srcEnd, length(), kGetChars);
  // An empty range skips the copy, so dst is not used and may even be null.
  if (srcEnd > srcBegin) std::memcpy(dst + dstBegin, bytes_.data() + srcBegin, srcEnd - srcBegin);
}

std::unique_ptr<char[]> String::toCharArray() const {
  auto array = std::make_unique<char[]>(bytes_.size() + 1);
  // c_str() is followed by a NUL at index size(), so copying size() + 1 bytes brings the
  // terminator along.
  std::memcpy(array.get(), bytes_.c_str(), bytes_.size() + 1);
  return array;
}

String String::substring(int beginIndex, int endIndex) const {
  checkRange(beginIndex, endIndex, length(), kSubstring);
  // The exact bytes of the range, embedded NUL bytes and what follows them
  // included.
  return String(bytes_.substr(beginIndex, endIndex - beginIndex));
}

String String::toLowerCase() const { return String(mapped(bytes_, Character::toLowerCase)); }

String String::toUpperCase() const { return String(mapped(bytes_, Character::toUpperCase)); }

String String::trim() const {
  // [start, end) shrinks from both sides. If no byte is graphic, the first loop runs start up to
  // end, the second does nothing and the result is empty.
  size_t start = 0;
  size_t end = bytes_.size();
  while (start < end && !isGraphic(bytes_[start])) ++start;
  while (start < end && !isGraphic(bytes_[end - 1])) --end;
  return String(bytes_.substr(start, end - start));
}

String String::reverse() const { return String(std::string(bytes_.rbegin(), bytes_.rend())); }

String String::operator+(char c) const { return String(*this).append(c); }

String String::operator+(const char* text) const {
  // append would reject null too, but its message would name append instead of this operator.
  if (text == nullptr) throwNull("String::operator+(const char *)");
  return String(*this).append(text);
}

String String::operator+(int value) const { return String(*this).append(value); }

String String::operator+(Unsigned value) const { return String(*this).append(value); }

String String::operator+(const void* address) const {
  return String(*this).append(addressValue(address));
}

String String::operator+(const String& other) const { return String(*this).append(other); }

String String::operator+(const Object& object) const { return String(*this).append(object); }

String& String::append(const String& other) {
  appendBytes(other.bytes_);
  return *this;
}

String& String::append(char c) {
  // Built with an explicit count of 1, so a NUL character is appended as a byte and not taken for
  // an empty text.
  appendBytes(std::string(1, c));
  return *this;
}

String& String::append(const char* text) {
  if (text == nullptr) throwNull("String::append(const char *)");
  appendBytes(text);
  return *this;
}

String& String::append(int value) {
  appendBytes(std::to_string(value));
  return *this;
}

String& String::append(Unsigned value) {
  appendBytes(std::to_string(value));
  return *this;
}

String& String::append(const Object& object) { return append(object.toString()); }

// Every append passes through here. The check precedes the change, so a refused append leaves the
// string as it was. When `bytes` is this string's own bytes_, += still doubles it correctly.
void String::appendBytes(const std::string& bytes) {
  // The sum is checked before it is formed: a length is an int.
  if (bytes.size() > static_cast<size_t>(INT_MAX) - bytes_.size()) throw std::bad_alloc();
  bytes_ += bytes;
}

String String::valueOf(char c) { return String(std::string(1, c)); }

String String::valueOf(const char* text) {
  if (text == nullptr) throwNull("String::valueOf(const char *)");
  return String(text);
}

String String::valueOf(int value) { return String(value); }

String String::valueOf(Unsigned value) { return String(value); }

String String::valueOf(const Object& object) { return object.toString(); }

// The caller owns the returned object.
String* String::clone() const { return new String(*this); }

bool String::equals(const Object* other) const {
  if (other == this) return true;
  // The cast yields null both for a null `other` and for an object of another class, so each
  // compares unequal.
  const auto* text = dynamic_cast<const String*>(other);
  return text != nullptr && text->bytes_ == bytes_;
}

int String::hashCode() const {
  // Unsigned: the documented recurrences wrap around at 32 bits, which a
  // signed int may not do. Converted at the end, so "abc" gives 136518.
  uint32_t hash = 0;
  // 64-bit, so that i += step cannot overflow for a length near INT_MAX.
  const int64_t n = length();
  if (n <= 15) {
    for (const char c : bytes_) hash = 37 * hash + static_cast<unsigned char>(c);
  } else {
    // At 16 or more bytes the step is at least 2, and only 8 to 12 bytes are hashed: length 16
    // gives step 2 and indices 0 to 14, length 100 gives step 12 and indices 0 to 96.
    const int64_t step = n >> 3;
    for (int64_t i = 0; i < n; i += step) hash = 39 * hash + static_cast<unsigned char>(bytes_[i]);
  }
  return static_cast<int>(hash);
}

String String::toString() const { return *this; }

}  // namespace classlib
