// One entry of the system password file: login name (the key), crypted
// password (empty: none), user and group id (-1 until set), general
// information, home directory and login shell. A value: copies are deep.
//
// The crypted password is never shown: toString() prints it as "****".
#pragma once

#include "lib/lang/Object.h"

class LinuxAccount : public classlib::Object {
 public:
  LinuxAccount() = default;
  LinuxAccount(const LinuxAccount& other) = default;
  LinuxAccount& operator=(const LinuxAccount& other) = default;
  ~LinuxAccount() override;

  classlib::String getLoginName() const { return loginName_; }
  classlib::String getCryptedPassword() const { return cryptedPassword_; }
  int getUserId() const { return userId_; }
  int getGroupId() const { return groupId_; }
  classlib::String getGeneralInfo() const { return generalInfo_; }
  classlib::String getHomeDirectory() const { return homeDirectory_; }
  classlib::String getShell() const { return shell_; }

  void setLoginName(const classlib::String& loginName) { loginName_ = loginName; }
  void setCryptedPassword(const classlib::String& cryptedPassword) {
    cryptedPassword_ = cryptedPassword;
  }
  void setUserId(int userId) { userId_ = userId; }
  void setGroupId(int groupId) { groupId_ = groupId; }
  void setGeneralInfo(const classlib::String& generalInfo) { generalInfo_ = generalInfo; }
  void setHomeDirectory(const classlib::String& homeDirectory) { homeDirectory_ = homeDirectory; }
  void setShell(const classlib::String& shell) { shell_ = shell; }

  // A new deep copy (a plain LinuxAccount), owned by the caller.
  LinuxAccount* clone() const override;
  // "LinuxAccount [loginName=..., cryptedPassword=****, userId=..., groupId=...,
  // generalInfo=..., homeDirectory=..., shell=...]", the ids in decimal.
  classlib::String toString() const override;

 private:
  classlib::String loginName_;
  classlib::String cryptedPassword_;
  classlib::String generalInfo_;
  classlib::String homeDirectory_;
  classlib::String shell_;
  int userId_ = -1;
  int groupId_ = -1;
};
