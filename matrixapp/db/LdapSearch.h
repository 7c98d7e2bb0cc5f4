// The directory search settings of the directory-login settings: the
// distinguished name and password used to bind for the search, the search
// base, the attribute holding a user's login name and the query mode.
//
// Texts may carry zero bytes: the default record holds each text as its full
// width of zeros, and a text read from a stream keeps its zero fill. Readers
// stop at the first zero byte; stream writers zero-fill each field.
//
// The search password is a secret: no trace or print ever shows it.
//
// Stream form (291 bytes):
//   0 name (120), 120 password (30), 150 base (80), 230 uid attribute (60),
//   290 query mode (low 8 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class LdapSearch {
 public:
  static constexpr size_t kNameWidth = 120;
  static constexpr size_t kPasswordWidth = 30;
  static constexpr size_t kBaseWidth = 80;
  static constexpr size_t kUidWidth = 60;
  static constexpr size_t kStreamSize = kNameWidth + kPasswordWidth + kBaseWidth + kUidWidth + 1;
  static constexpr int32_t kBasicCheck = 1;  // any other mode: attribute query

  // Every text its full width of zero bytes, query mode 1.
  LdapSearch();
  LdapSearch(const LdapSearch& other);
  // Reads a stream form with the given field widths (each cut to its
  // field's width): name, password, base, uid attribute, then the query mode
  // byte. `bytes` must hold the sum of the widths plus one.
  LdapSearch(const uint8_t* bytes, int nameWidth, int baseWidth, int uidWidth, int passwordWidth);
  // Each text cut to its width.
  LdapSearch(const std::string& distinguishedName, const std::string& searchBase,
             const std::string& searchPassword, const std::string& searchUid, int32_t queryMode);
  LdapSearch& operator=(const LdapSearch& other);

  // Every text empty, query mode 1.
  void clear();

  // Store the text cut to the field's width.
  void setDistinguishedName(const std::string& text);
  void setSearchBase(const std::string& text);
  void setSearchUid(const std::string& text);
  void setSearchPassword(const std::string& text);
  // Store `chars` up to their terminating zero (never past `width`), then
  // zero-filled or cut to exactly `width` bytes (at most the field's width).
  void setDistinguishedName2(const char* chars, int width);
  void setSearchBase2(const char* chars, int width);
  void setSearchUid2(const char* chars, int width);
  void setSearchPassword2(const char* chars, int width);
  void setQueryMode(int32_t mode) { queryMode_ = mode; }

  // Copies of the texts, zero fill included.
  std::string getDistinguishedName() const { return distinguishedName_; }
  std::string getSearchBase() const { return searchBase_; }
  std::string getSearchPassword() const { return searchPassword_; }
  std::string getSearchUid() const { return searchUid_; }
  int32_t getQueryMode() const { return queryMode_; }

  // Under debug switch 10: name, base and uid attribute, one line each.
  void print() const;

  // Writes the kStreamSize-byte stream form to `out`.
  void toStream(uint8_t* out) const;

 private:
  std::string distinguishedName_;
  std::string searchBase_;
  std::string searchPassword_;
  std::string searchUid_;
  int32_t queryMode_ = kBasicCheck;
};
