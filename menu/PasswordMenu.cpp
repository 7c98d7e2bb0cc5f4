/*
 * Runs the password dialogue as a chain of calls that starts when a "yes" item calls
 * changePassword(). A set password must first pass checkCurrentPassword(); otherwise control goes
 * straight to enterNewPassword(), which compares two typed lines and hands the first to
 * setAdminPassword(). That crypts it into admin_, rewrites the account file through handler_ and
 * last copies the crypted text to the EEPROM. Failures there come back as thrown pointers, which
 * enterNewPassword() catches, deletes and turns into an error line.
 */
#include "menu/PasswordMenu.h"

#include <fcntl.h>

#include "lib/lang/Exception.h"
#include "menu/EepromAccess.h"
#include "menu/MenuTexts.h"
#include "menu/StartupEeprom.h"

using classlib::IoException;
using classlib::SecurityException;
using classlib::String;

namespace {
const char kEepromBusy[] = "writeCryptedAdminPassword() eeprom driver busy waiting 100ms...";
constexpr int kStoredLength = LinuxAccountHandler::kCryptedLength;
}  // namespace

PasswordMenu::ContinueYesItem::ContinueYesItem(PasswordMenu* owner, const String& command)
    : TextMenuItem(String(), command), owner_(owner) {}

PasswordMenu::ContinueYesItem::~ContinueYesItem() = default;

void PasswordMenu::ContinueYesItem::actionPerformed(classlib::ActionEvent*) {
  owner_->changePassword();
}

PasswordMenu::ContinueNoItem::ContinueNoItem(PasswordMenu* owner, const String& command)
    : TextMenuItem(String(), command), owner_(owner) {}

PasswordMenu::ContinueNoItem::~ContinueNoItem() = default;

void PasswordMenu::ContinueNoItem::actionPerformed(classlib::ActionEvent*) {
  owner_->returnToParentMenu();
}

PasswordMenu::PasswordMenu(TextMenu* parent, const String& title)
    : TextMenu(parent, title, MenuTexts::passwordSubtitle),
      noItem_(this, MenuTexts::no),
      nItem_(this, MenuTexts::n),
      yesItem_(this, MenuTexts::yes),
      yItem_(this, MenuTexts::y) {
  separator_.setFillCharacter(' ');
  setIndent(0);
  add(&separator_);
  notes_.setLabel(MenuTexts::passwordNotes);
  add(&notes_);
  // The prompt already names the answers, so the four items stay off the screen; hidden items can
  // still be chosen.
  TextMenuItem* const answers[] = {&noItem_, &nItem_, &yesItem_, &yItem_};
  for (TextMenuItem* item : answers) {
    item->setVisible(false);
    add(item);
  }
}

PasswordMenu::~PasswordMenu() = default;

String PasswordMenu::getPrompt() const { return MenuTexts::continuePrompt; }

void PasswordMenu::changePassword() {
  if (hasPassword())
    checkCurrentPassword();
  else
    enterNewPassword();
}

void PasswordMenu::checkCurrentPassword() {
  // Each dialogue step switches the echo off for itself and on again before it acts on the entry,
  // so errors and the next menu run with a normal terminal.
  setLineEchoEnabled(false);
  const String entry = readResponse(MenuTexts::currentPasswordPrompt);
  // With the echo off the typed Enter does not show, so the line is ended here.
  printNewLine();
  setLineEchoEnabled(true);
  if (verifyPassword(entry)) {
    enterNewPassword();
    return;
  }
  printNewLine();
  printError(MenuTexts::incorrectPassword);
  pressAnyKey();
  returnToParentMenu();
}

void PasswordMenu::enterNewPassword() {
  setLineEchoEnabled(false);
  const String first = readResponse(MenuTexts::newPasswordPrompt);
  // lastLineTooLong() speaks of the latest line only, so it must be asked before the second entry
  // is read.
  bool tooLong = lastLineTooLong();
  printNewLine();
  const String second = readResponse(MenuTexts::reenterPasswordPrompt);
  tooLong = tooLong || lastLineTooLong();
  printNewLine();
  setLineEchoEnabled(true);

  // An over-long entry reads as blank; it must not clear the password.
  if (!tooLong && first.equals(&second)) {
    try {
      setAdminPassword(first);
    } catch (SecurityException* e) {
      // The exception was thrown with new, so the handler has to delete it.
      delete e;
      printError(MenuTexts::passwordFileNotWritten);
    } catch (IoException* e) {
      delete e;
      printError(MenuTexts::passwordNotWritten);
    }
  } else {
    printNewLine();
    printError(MenuTexts::passwordsDoNotMatch);
    pressAnyKey();
  }
  returnToParentMenu();
}

String PasswordMenu::readResponse(const String& prompt) {
  printNewLine();
  print(prompt);
  return readLine();
}

// An administrator without an entry in the file counts as having no password, just like one with
// an empty field.
bool PasswordMenu::hasPassword() const {
  const LinuxAccount* account = handler_.getAccount(admin_.getLoginName());
  return account != nullptr && !account->getCryptedPassword().isEmpty();
}

bool PasswordMenu::verifyPassword(const String& clearPassword) const {
  return handler_.verifyPassword(admin_.getLoginName(), clearPassword);
}

String PasswordMenu::cryptPassword(const String& password) const {
  String crypted = LinuxAccountHandler::crypt(password, LinuxAccountHandler::makeSalt());
  if (crypted.isEmpty()) throw new IoException("PasswordMenu::cryptPassword");
  return crypted;
}

void PasswordMenu::setAdminPassword(const String& password) {
  // Crypting comes first: when it throws, neither admin_ nor the file nor the EEPROM has changed.
  admin_.setCryptedPassword(password.isEmpty() ? String() : cryptPassword(password));
  handler_.replaceAccount(admin_);
  writeCryptedAdminPassword(admin_.getCryptedPassword());
}

void PasswordMenu::writeCryptedAdminPassword(const String& crypted) {
  // Zero-filled beforehand, so an empty text, whose length is not 13, is written as 13 zero bytes.
  uint8_t bytes[kStoredLength] = {};
  if (crypted.length() == kStoredLength)
    crypted.getChars(0, kStoredLength, reinterpret_cast<char*>(bytes), 0);
  EepromAccess eeprom(O_WRONLY, kEepromBusy);
  if (!eeprom.seek(kAdminPasswordOffset) || !eeprom.write(bytes, kStoredLength))
    throw new IoException("PasswordMenu::writeCryptedAdminPassword");
}
