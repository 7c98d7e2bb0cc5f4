/*
 * Fills the inherited account record with fixed values at construction, through the base class's
 * setters.
 */
#include "menu/ZorAdminAccount.h"

ZorAdminAccount::ZorAdminAccount() {
  setLoginName(kLoginName);
  setUserId(kUserId);
  setGroupId(kGroupId);
  setGeneralInfo("administrator account");
  setHomeDirectory("/home/admin");
  setShell("/usr/bin/menu");
}

ZorAdminAccount::~ZorAdminAccount() = default;
