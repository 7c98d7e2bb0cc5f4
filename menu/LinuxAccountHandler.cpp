/*
 * Keeps the entries of the password file in memory and writes the whole file again for each
 * change. updateMap() reads the file into a list with unique login names, and lookups and password
 * checks work on that list alone. A change goes to the file first, through FileReplacement, and to
 * the list only if that succeeded. parseAccount() and lineOf() are each other's counterpart and
 * have to agree on the order of the seven fields. Exceptions are thrown as pointers, so whoever
 * catches one deletes it.
 */
#include "menu/LinuxAccountHandler.h"

#include <algorithm>

#include "lib/io/File.h"
#include "lib/io/FileInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/menu/Random.h"
#include "lib/util/StringTokenizer.h"
#include "menu/FileReplacement.h"

#if MENU_HAVE_LIBCRYPT
#include <crypt.h>
#endif

using classlib::Exception;
using classlib::File;
using classlib::IoException;
using classlib::RuntimeException;
using classlib::SecurityException;
using classlib::String;
using classlib::StringTokenizer;

namespace {

// 64 characters. New salts are drawn from it, and salts and crypted passwords are checked against
// it.
const String kSaltAlphabet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./");
const String kCommentPrefix("#");
const String kLineDelimiters("\n\r");
const String kFieldSeparator(":");
constexpr char kSeparator = ':';
constexpr int kReadChunk = 256;

// True for an empty text, so the callers check the length as well.
bool allInSaltAlphabet(const String& text) {
  for (int i = 0; i < text.length(); ++i)
    if (kSaltAlphabet.indexOf(text.charAt(i)) < 0) return false;
  return true;
}

// The system's crypt; "" when it gives nothing or this build has none.
String systemCrypt(const String& password, const String& salt) {
#if MENU_HAVE_LIBCRYPT
  // On the heap because crypt_data is large, and zeroed by make_unique, as crypt_r needs before
  // its first use.
  auto work = std::make_unique<crypt_data>();
  const char* result =
      ::crypt_r(password.toCharArray().get(), salt.toCharArray().get(), work.get());
  // The result points into the work area, so it is copied before that is freed.
  return result ? String(result) : String();
#else
  (void)password;
  (void)salt;
  return String();
#endif
}

// One field of a line tokenized with ':' returned as tokens.
String readField(StringTokenizer& fields) {
  // Separators come as tokens, so an empty field can be told from a missing one. For
  // "admin::500:500:::" the first call takes "admin" and the ':' after it, the second meets ':' at
  // once and gives an empty password, and the seventh finds no token left and gives an empty
  // shell.
  if (!fields.hasMoreTokens()) return String();
  String token = fields.nextToken();
  if (token.equals(&kFieldSeparator)) return String();
  if (fields.hasMoreTokens()) fields.nextToken();  // the separator after it
  return token;
}

// An empty field leaves two separators side by side, which readField() turns back into an empty
// field. Ids that were never set are written as -1.
String lineOf(const LinuxAccount& account) {
  return String(account.getLoginName())
      .append(kSeparator)
      .append(account.getCryptedPassword())
      .append(kSeparator)
      .append(account.getUserId())
      .append(kSeparator)
      .append(account.getGroupId())
      .append(kSeparator)
      .append(account.getGeneralInfo())
      .append(kSeparator)
      .append(account.getHomeDirectory())
      .append(kSeparator)
      .append(account.getShell())
      .append('\n');
}

}  // namespace

LinuxAccountHandler::LinuxAccountHandler() { updateMap(); }

LinuxAccountHandler::~LinuxAccountHandler() = default;

void LinuxAccountHandler::updateMap() {
  // Frees the old entries, so pointers from getAccount() are invalid afterwards. A missing file
  // simply leaves the list empty.
  accounts_.clear();
  const File file(kPasswordFile);
  if (!file.exists()) return;
  if (!file.isFile())
    throw new IoException("LinuxAccountHandler::updateMap: invalid password file");
  StringTokenizer lines(passwordFileToString(), kLineDelimiters);
  while (lines.hasMoreTokens()) {
    const String line = lines.nextToken().trim();
    // Such lines are not kept, so the next rewrite of the file is without them.
    if (line.isEmpty() || line.startsWith(kCommentPrefix)) continue;
    addAccountToMap(parseAccount(line));
  }
}

bool LinuxAccountHandler::containsAccount(const String& loginName) const {
  return find(loginName) != accounts_.end();
}

// The entry still belongs to the handler; the pointer holds until that entry is replaced or
// updateMap() runs.
const LinuxAccount* LinuxAccountHandler::getAccount(const String& loginName) const {
  const auto entry = find(loginName);
  return entry == accounts_.end() ? nullptr : entry->get();
}

void LinuxAccountHandler::addAccount(const LinuxAccount& account) {
  if (containsAccount(account.getLoginName()))
    throw new RuntimeException("LinuxAccountHandler::addAccountToMap");
  replaceAccount(account);
}

// Adds the account if its name is new. A replaced entry moves to the end, both in the file and in
// the list.
void LinuxAccountHandler::replaceAccount(const LinuxAccount& account) {
  const String loginName = account.getLoginName();
  std::vector<const LinuxAccount*> order = entriesBut(loginName);
  order.push_back(&account);
  // Throws if the file cannot be written; the list has not been touched by then and still matches
  // the file.
  updateFile(order);
  const auto old = find(loginName);
  if (old != accounts_.end()) accounts_.erase(old);
  addAccountToMap(std::unique_ptr<LinuxAccount>(account.clone()));
}

bool LinuxAccountHandler::verifyPassword(const String& loginName,
                                         const String& clearPassword) const {
  const LinuxAccount* account = getAccount(loginName);
  if (account == nullptr) return false;
  const String stored = account->getCryptedPassword();
  // An account without a password ends here, so no password, not even an empty one, verifies for
  // it.
  if (stored.length() < kSaltLength) return false;
  // The stored text begins with its salt, so crypting the given password with that salt gives the
  // same text if the passwords are equal.
  const String crypted = crypt(clearPassword, stored.substring(0, kSaltLength));
  return !crypted.isEmpty() && crypted.equals(&stored);
}

String LinuxAccountHandler::makeSalt() {
  classlib::Random random;
  String salt;
  for (int i = 0; i < kSaltLength; ++i)
    salt.append(kSaltAlphabet.charAt(random.nextInt(kSaltAlphabet.length())));
  return salt;
}

String LinuxAccountHandler::crypt(const String& password, const String& salt) {
  const String result = systemCrypt(password, salt);
  // Anything too short becomes an empty text. Longer results are cut and then checked, so a
  // failure mark such as "*0" never passes: '*' is not in the alphabet.
  if (result.length() < kCryptedLength) return String();
  const String crypted = result.substring(0, kCryptedLength);
  return isCryptedPassword(crypted) ? crypted : String();
}

bool LinuxAccountHandler::isValidSalt(const String& text) {
  return text.length() == kSaltLength && allInSaltAlphabet(text);
}

bool LinuxAccountHandler::isCryptedPassword(const String& text) {
  return text.length() == kCryptedLength && allInSaltAlphabet(text);
}

String LinuxAccountHandler::passwordFileToString() {
  String text;
  try {
    classlib::FileInputStream in{File(kPasswordFile)};
    uint8_t chunk[kReadChunk];
    while (in.available() > 0) {
      // Asks for no more than is available and than the chunk holds.
      const int count = in.read(chunk, std::min(in.available(), kReadChunk));
      if (count <= 0) break;  // the file shrank since it was opened
      for (int i = 0; i < count; ++i) text.append(static_cast<char>(chunk[i]));
    }
    in.close();
  } catch (Exception* e) {
    // The original exception is freed here, and callers see one type for a failure to open, read
    // or close.
    delete e;
    throw new SecurityException(
        "LinuxAccountHandler::passwordFileToString: cannot read password file");
  }
  return text;
}

std::unique_ptr<LinuxAccount> LinuxAccountHandler::parseAccount(const String& line) {
  auto account = std::make_unique<LinuxAccount>();
  // The last argument makes the separators tokens too, which readField() relies on. Each call
  // consumes its field, so the order of the calls below is the file format.
  StringTokenizer fields(line, kFieldSeparator, true);
  account->setLoginName(readField(fields));
  account->setCryptedPassword(readField(fields));
  account->setUserId(classlib::Integer::parseInt(readField(fields)));
  account->setGroupId(classlib::Integer::parseInt(readField(fields)));
  account->setGeneralInfo(readField(fields));
  account->setHomeDirectory(readField(fields));
  account->setShell(readField(fields));
  return account;
}

void LinuxAccountHandler::updateFile(const std::vector<const LinuxAccount*>& order) {
  const File file(kPasswordFile);
  if (file.exists() && !file.isFile())
    throw new IoException("LinuxAccountHandler::updateFile: invalid password file");
  // The whole text is ready before the file is touched, with one line per account in the given
  // order.
  String text;
  for (const LinuxAccount* account : order) text.append(lineOf(*account));
  if (!FileReplacement::replace(kPasswordFile, text))
    throw new SecurityException("LinuxAccountHandler::updateFile: cannot write password file");
}

LinuxAccountHandler::Accounts::const_iterator LinuxAccountHandler::find(
    const String& loginName) const {
  return std::find_if(accounts_.begin(), accounts_.end(), [&](const auto& account) {
    return account->getLoginName().equals(&loginName);
  });
}

// The pointers are borrowed from the list and hold only while it is unchanged.
std::vector<const LinuxAccount*> LinuxAccountHandler::entriesBut(const String& loginName) const {
  std::vector<const LinuxAccount*> entries;
  for (const auto& account : accounts_)
    if (!account->getLoginName().equals(&loginName)) entries.push_back(account.get());
  return entries;
}

void LinuxAccountHandler::addAccountToMap(std::unique_ptr<LinuxAccount> account) {
  // Keeps login names unique; a file with the same name twice therefore makes updateMap() throw.
  if (containsAccount(account->getLoginName()))
    throw new RuntimeException("LinuxAccountHandler::addAccountToMap");
  accounts_.push_back(std::move(account));
}
