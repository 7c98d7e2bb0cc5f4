// Zor in the name: the matrix switch, this unit.
// The fixed entry of the console administrator: login "admin", no password,
// user and group id 500, "administrator account", home "/home/admin", and
// the console menu itself, "/usr/bin/menu", as its login shell.
#pragma once

#include "menu/LinuxAccount.h"

class ZorAdminAccount : public LinuxAccount {
 public:
  static constexpr const char* kLoginName = "admin";
  static constexpr int kUserId = 500;
  static constexpr int kGroupId = 500;

  ZorAdminAccount();
  ~ZorAdminAccount() override;
};
