// "Set/Change Password Menu": sets, changes or clears the password of the
// console administrator "admin". It shows its notes and asks
// "Continue? [YES/NO] -> "; "yes"/"y" asks the current password when one is
// set (a wrong one: "Incorrect password"), then the new one twice (differing
// or over-long entries: "Passwords do not match"); a blank new password
// clears it. The administrator's entry in the password file is replaced in
// one rewrite (its line then comes last), then the EEPROM copy at
// kAdminPasswordOffset gets the same 13 characters (13 zero bytes for none).
// Failures: the password file not written, "Failed to write password.
// Access of system files is denied." (EEPROM unchanged); the EEPROM not
// written, "Failed to write password" (the file already changed). Every
// path ends at the parent menu; "no"/"n" go there at once.
//
// Passwords are read with the echo off and line editing kept, and are
// never printed. The account file is read once, when the menu is built:
// construction fails with its SecurityException when it cannot be read.
#pragma once

#include "menu/LinuxAccountHandler.h"
#include "menu/TextMenu.h"
#include "menu/TextMenuSeparator.h"
#include "menu/ZorAdminAccount.h"

class PasswordMenu : public TextMenu {
 public:
  // "yes" and "y": the dialogue.
  class ContinueYesItem : public TextMenuItem {
   public:
    ContinueYesItem(PasswordMenu* owner, const classlib::String& command);
    ~ContinueYesItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    PasswordMenu* owner_;  // not owned
  };

  // "no" and "n": the parent menu.
  class ContinueNoItem : public TextMenuItem {
   public:
    ContinueNoItem(PasswordMenu* owner, const classlib::String& command);
    ~ContinueNoItem() override;

    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    PasswordMenu* owner_;  // not owned
  };

  PasswordMenu(TextMenu* parent, const classlib::String& title);
  ~PasswordMenu() override;

  // "Continue? [YES/NO] -> ".
  classlib::String getPrompt() const override;

  void changePassword();

 private:
  void checkCurrentPassword();
  void enterNewPassword();
  // A line end, the prompt, then one line (trimmed).
  classlib::String readResponse(const classlib::String& prompt);
  bool hasPassword() const;
  bool verifyPassword(const classlib::String& clearPassword) const;
  // IoException "PasswordMenu::cryptPassword" when the system's crypt
  // gives nothing: an empty password must never stand for a set one.
  classlib::String cryptPassword(const classlib::String& password) const;
  // Blank: no password. The file, then the EEPROM.
  void setAdminPassword(const classlib::String& password);
  // IoException "PasswordMenu::writeCryptedAdminPassword" when the EEPROM
  // cannot be opened, positioned or written whole.
  void writeCryptedAdminPassword(const classlib::String& crypted);

  LinuxAccountHandler handler_;
  ZorAdminAccount admin_;
  TextMenuSeparator separator_;
  TextMenuItem notes_;
  ContinueNoItem noItem_;
  ContinueNoItem nItem_;
  ContinueYesItem yesItem_;
  ContinueYesItem yItem_;
};
