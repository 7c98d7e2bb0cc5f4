// One station's login attempt, from the login query until the worker has
// answered it: the name and password as received, their narrow copies for
// the directory client, the station and the port it asked on.
//
// doLogin() checks it by the login mode, locally against the persistent
// user table or through the directory client, records or forgets the user
// logged in on the port and sends exactly one SystemLoginResponse. Runs on
// the login worker's thread.
#pragma once

#include <string>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

class Authentication;

class UserLogin {
 public:
  static constexpr const char* kBlank = "<blank>";
  static constexpr const char* kAdminName = "admin";
  // The directory client, run with an argument vector (never a shell).
  static constexpr const char* kClientProgram = "/usr/bin/dirgatec";

  UserLogin(const WideName& name, const WideName& password, const Uid& station, PortNumber port);

  // Each character cut to its low 8 bits; a character whose low 8 bits are
  // 0 ends the text.
  static void toNarrow(const WideName& name, std::string& text);
  // What the directory client may be given: no control character and
  // nothing above 0xFF (a line end would inject request lines).
  static bool isFitForDirectory(const WideName& text);

  // Checks by the login mode of `auth` and answers the station.
  void doLogin(Authentication& auth);
  bool isAdminUser() const;
  // PersistDB's result: 0 user, 1 administrator, 2 wrong password, 4 none.
  uint32_t doLocalLogin(Authentication& auth);
  // OK_USER_LDAP or FAIL_ACCESS.
  uint32_t doLdapLogin(Authentication& auth);
  // Runs the client once within `timeoutMs` (unit time): its exit status,
  // or -1 when it could not run, was killed or ran out of time.
  static int sendLoginQuery(const std::vector<std::string>& arguments, int timeoutMs);

  const WideName& name() const { return name_; }
  const std::string& narrowName() const { return narrowName_; }
  const std::string& narrowPassword() const { return narrowPassword_; }
  const Uid& station() const { return station_; }
  PortNumber port() const { return port_; }

 private:
  uint32_t decide(Authentication& auth);
  void recordUser(bool loggedIn) const;

  WideName name_;
  WideName password_;
  std::string narrowName_;
  std::string narrowPassword_;
  Uid station_;
  PortNumber port_;
};
