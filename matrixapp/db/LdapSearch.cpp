/*
 * Keeps four search texts and a query mode, and converts them to and from a fixed-width byte
 * stream. Texts set from strings keep their own length up to the field width, while those taken
 * from a stream or set with an explicit width carry their zero fill. toStream evens out this
 * difference by zero-filling each field as it writes. Constructors and text setters trace under
 * the LDAP debug switch, with stars in place of the password.
 */
#include "matrixapp/db/LdapSearch.h"

#include <algorithm>
#include <cstring>

#include "matrixapp/base/Debug.h"

namespace {

size_t clampWidth(int width, size_t fieldWidth) {
  // A negative width becomes 0 and one that is too large becomes the field's width: for the name,
  // -1 gives 0 and 500 gives 120.
  return static_cast<size_t>(std::clamp(width, 0, static_cast<int>(fieldWidth)));
}

// The next `width` bytes of a stream, kept whole with their zero fill.
std::string takeField(const uint8_t*& at, size_t width) {
  // The explicit length keeps zero bytes in the string, and advancing the caller's pointer lets
  // successive calls walk the stream.
  std::string text(reinterpret_cast<const char*>(at), width);
  at += width;
  return text;
}

// Characters up to their terminating zero, zero-filled or cut to `width`.
std::string fixedWidthText(const char* chars, int width, size_t fieldWidth) {
  const size_t w = clampWidth(width, fieldWidth);
  // strnlen looks at no more than w bytes, so a field filled to the end without a terminating zero
  // is not read past. "abcd" with width 120 gives 4 characters and 116 zeros.
  std::string text(chars, strnlen(chars, w));
  text.resize(w, '\0');
  return text;
}

// Copies `text` into a zero-filled field of `width` bytes.
uint8_t* putField(uint8_t* out, const std::string& text, size_t width) {
  // Clearing the whole field first removes old bytes behind a short text; a text that is too long
  // is cut by the copy.
  std::memset(out, 0, width);
  std::copy_n(text.data(), std::min(text.size(), width), out);
  return out + width;
}

}  // namespace

LdapSearch::LdapSearch()
    : distinguishedName_(kNameWidth, '\0'),
      searchBase_(kBaseWidth, '\0'),
      searchPassword_(kPasswordWidth, '\0'),
      searchUid_(kUidWidth, '\0') {
  if (Debug::on(LDAP)) {
    Diag() << "LdapSearch::LdapSearch():";
    print();
  }
}

LdapSearch::LdapSearch(const LdapSearch& other)
    : distinguishedName_(other.distinguishedName_),
      searchBase_(other.searchBase_),
      searchPassword_(other.searchPassword_),
      searchUid_(other.searchUid_),
      queryMode_(other.queryMode_) {
  if (Debug::on(LDAP)) {
    Diag() << "LdapSearch::LdapSearch(rhs): copy is:";
    print();
  }
}

LdapSearch::LdapSearch(const uint8_t* bytes, int nameWidth, int baseWidth, int uidWidth,
                       int passwordWidth) {
  const uint8_t* at = bytes;
  // The fields must be taken in stream order, password before base, although the parameters name
  // the base first.
  distinguishedName_ = takeField(at, clampWidth(nameWidth, kNameWidth));
  searchPassword_ = takeField(at, clampWidth(passwordWidth, kPasswordWidth));
  searchBase_ = takeField(at, clampWidth(baseWidth, kBaseWidth));
  searchUid_ = takeField(at, clampWidth(uidWidth, kUidWidth));
  // After full widths this is byte 290. Only one byte is stored, so a mode of 0x102 comes back as
  // 2.
  queryMode_ = *at;
  if (Debug::on(LDAP)) {
    Diag() << "LdapSearch::LdapSearch(stream,size,size):";
    print();
  }
}

LdapSearch::LdapSearch(const std::string& distinguishedName, const std::string& searchBase,
                       const std::string& searchPassword, const std::string& searchUid,
                       int32_t queryMode)
    : distinguishedName_(distinguishedName.substr(0, kNameWidth)),
      searchBase_(searchBase.substr(0, kBaseWidth)),
      searchPassword_(searchPassword.substr(0, kPasswordWidth)),
      searchUid_(searchUid.substr(0, kUidWidth)),
      queryMode_(queryMode) {
  if (Debug::on(LDAP)) {
    Diag() << "LdapSearch::LdapSearch(s&dn, s&sb, s&sp, s&su, qm q):";
    print();
  }
}

LdapSearch& LdapSearch::operator=(const LdapSearch& other) {
  // Without this check, clear() would empty the very texts that are about to be copied.
  if (this == &other) return *this;
  clear();
  setDistinguishedName(other.distinguishedName_);
  setSearchPassword(other.searchPassword_);
  setSearchBase(other.searchBase_);
  setSearchUid(other.searchUid_);
  setQueryMode(other.queryMode_);
  return *this;
}

void LdapSearch::clear() {
  // The texts become empty here, whereas the default constructor makes them full-width zeros; both
  // give the same stream.
  distinguishedName_.clear();
  searchBase_.clear();
  searchPassword_.clear();
  searchUid_.clear();
  queryMode_ = kBasicCheck;
}

void LdapSearch::setDistinguishedName(const std::string& text) {
  // substr cuts a long text but does not fill a short one, so the stored length can be below the
  // field's width.
  distinguishedName_ = text.substr(0, kNameWidth);
  DIAG_IF(LDAP) << "LdapSearch::setDistinguishedName - " << distinguishedName_;
}

void LdapSearch::setSearchBase(const std::string& text) {
  searchBase_ = text.substr(0, kBaseWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchBase - " << searchBase_;
}

void LdapSearch::setSearchUid(const std::string& text) {
  searchUid_ = text.substr(0, kUidWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchUid - " << searchUid_;
}

void LdapSearch::setSearchPassword(const std::string& text) {
  searchPassword_ = text.substr(0, kPasswordWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchPassword - ****";
}

void LdapSearch::setDistinguishedName2(const char* chars, int width) {
  distinguishedName_ = fixedWidthText(chars, width, kNameWidth);
  // c_str() makes the trace end at the first zero byte, which leaves the fill out of the output.
  DIAG_IF(LDAP) << "LdapSearch::setDistinguishedName2 - " << distinguishedName_.c_str();
}

void LdapSearch::setSearchBase2(const char* chars, int width) {
  searchBase_ = fixedWidthText(chars, width, kBaseWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchBase2 - " << searchBase_.c_str();
}

void LdapSearch::setSearchUid2(const char* chars, int width) {
  searchUid_ = fixedWidthText(chars, width, kUidWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchUid2 - " << searchUid_.c_str();
}

void LdapSearch::setSearchPassword2(const char* chars, int width) {
  searchPassword_ = fixedWidthText(chars, width, kPasswordWidth);
  DIAG_IF(LDAP) << "LdapSearch::setSearchPassword2 - ****";
}

void LdapSearch::print() const {
  if (!Debug::on(LDAP)) return;
  Diag() << "dn: " << distinguishedName_.c_str();
  Diag() << "sB: " << searchBase_.c_str();
  Diag() << "sU: " << searchUid_.c_str();
}

void LdapSearch::toStream(uint8_t* out) const {
  // Each call returns the position after its field, so the order of these calls is the stream
  // layout and must match the stream constructor.
  out = putField(out, distinguishedName_, kNameWidth);
  out = putField(out, searchPassword_, kPasswordWidth);
  out = putField(out, searchBase_, kBaseWidth);
  out = putField(out, searchUid_, kUidWidth);
  *out = static_cast<uint8_t>(queryMode_);
}
