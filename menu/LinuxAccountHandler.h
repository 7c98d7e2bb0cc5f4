// The picture of the system password file "/etc/passwd" (the unit's, through
// platform::Env): its entries in file order, login names unique. Built from
// the file once; every change rewrites the whole file from the picture
// (FileReplacement: the old file stays whole until the new one replaces
// it), so changes others made to the file since it was read are lost.
//
// File format, as read and written: one entry per line, seven fields
// separated by ':' - login name, crypted password, user id and group id
// (signed decimal), general information, home directory, shell - each
// written line ended by a line feed. Reading splits at line feeds and
// carriage returns, trims each line, skips empty ones and those beginning
// with "#", gives missing fields as empty and ignores fields beyond the
// seventh; none of these are written back.
//
// Passwords are crypted in the traditional DES form of the system's crypt:
// 2 salt characters and 11 more, all from the salt alphabet
// "a-zA-Z0-9./". Neither the clear nor the crypted password is printed or
// logged.
//
// Failures throw (by pointer): IoException
// "LinuxAccountHandler::updateMap: invalid password file" /
// "LinuxAccountHandler::updateFile: invalid password file" when the path is
// not a regular file; SecurityException
// "LinuxAccountHandler::passwordFileToString: cannot read password file" /
// "LinuxAccountHandler::updateFile: cannot write password file"; the
// NumberFormatException of Integer::parseInt for an id that is no number;
// RuntimeException "LinuxAccountHandler::addAccountToMap" for a login name
// already there. A change that fails leaves the picture as the file is.
//
// Single-threaded; the file is not locked (the menu runs as one instance).
#pragma once

#include <memory>
#include <vector>

#include "lib/lang/Object.h"
#include "menu/LinuxAccount.h"

class LinuxAccountHandler : public classlib::Object {
 public:
  static constexpr const char* kPasswordFile = "/etc/passwd";
  static constexpr int kSaltLength = 2;
  static constexpr int kCryptedLength = 13;

  // Reads the file (updateMap()).
  LinuxAccountHandler();
  LinuxAccountHandler(const LinuxAccountHandler&) = delete;
  LinuxAccountHandler& operator=(const LinuxAccountHandler&) = delete;
  ~LinuxAccountHandler() override;

  // Replaces the picture by the file's entries; a missing file gives none.
  // A line that fails ends the reading; the entries before it stay.
  void updateMap();

  bool containsAccount(const classlib::String& loginName) const;
  // The entry (owned by the handler, valid until the next change) or
  // nullptr.
  const LinuxAccount* getAccount(const classlib::String& loginName) const;
  // Appends a copy of `account` and rewrites the file; a login name that is
  // already there fails before the file is touched.
  void addAccount(const LinuxAccount& account);
  // Puts a copy of `account` in place of the entry with its login name (or
  // adds it) as the last entry, in one rewrite of the file.
  void replaceAccount(const LinuxAccount& account);

  // Whether crypting `clearPassword` with the salt of the entry's crypted
  // password gives that password; false for an unknown login name and for
  // a crypted password shorter than the salt.
  bool verifyPassword(const classlib::String& loginName,
                      const classlib::String& clearPassword) const;

  // Two characters of the salt alphabet, drawn from the menu build's Random.
  static classlib::String makeSalt();
  // The system's crypt of the two texts (up to their first NUL): its first
  // 13 characters, or "" when it gives no crypted password in the
  // traditional form (a refused salt, or no crypt in this build).
  static classlib::String crypt(const classlib::String& password, const classlib::String& salt);
  // Exactly 2 characters of the salt alphabet.
  static bool isValidSalt(const classlib::String& text);
  // Exactly 13 characters of the salt alphabet: what crypt() gives.
  static bool isCryptedPassword(const classlib::String& text);

 private:
  using Accounts = std::vector<std::unique_ptr<LinuxAccount>>;

  // The whole file as text.
  static classlib::String passwordFileToString();
  static std::unique_ptr<LinuxAccount> parseAccount(const classlib::String& line);
  // Writes `order` as the whole file.
  static void updateFile(const std::vector<const LinuxAccount*>& order);
  Accounts::const_iterator find(const classlib::String& loginName) const;
  // The entries in order, but the one of `loginName`.
  std::vector<const LinuxAccount*> entriesBut(const classlib::String& loginName) const;
  void addAccountToMap(std::unique_ptr<LinuxAccount> account);

  Accounts accounts_;  // in file order
};
