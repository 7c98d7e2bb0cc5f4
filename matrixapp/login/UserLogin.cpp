/*
 * Checks one station's name and password and answers it. The constructor makes narrow copies for
 * the directory client, while the local check uses the wide originals. doLogin() lets decide()
 * choose the checks by login mode and sends the one result it returns. The checks themselves
 * update the user recorded on the port, so where two run, the later one can change what the
 * earlier one left.
 */
#include "matrixapp/login/UserLogin.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/PersistDB.h"
#include "matrixapp/login/Authentication.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/system/SystemLoginResponse.h"
#include "platform/Env.h"

namespace {

// The directory client's exit statuses that mean something here.
constexpr int kClientAccepted = 0;
constexpr int kClientInvalidMode = 5;
constexpr int kClientAccessDenied = 8;

bool isLocalSuccess(uint32_t result) { return result == OK_USER || result == OK_ADMIN; }

// The copy is also empty when the first character's low 8 bits are 0, as with 0x0200, so such a
// name is sent as blank too.
void narrowOrBlank(const WideName& name, std::string& text, const char* blankLine) {
  UserLogin::toNarrow(name, text);
  if (!text.empty()) return;
  DIAG_IF(LDAP) << blankLine;
  text = UserLogin::kBlank;
}

}  // namespace

UserLogin::UserLogin(const WideName& name, const WideName& password, const Uid& station,
                     PortNumber port)
    : name_(name), password_(password), station_(station), port_(port) {
  narrowOrBlank(name_, narrowName_,
                "UserLogin::UserLogin() - constructor - Blank Username detected.");
  narrowOrBlank(password_, narrowPassword_,
                "UserLogin::UserLogin() - constructor - Blank Password detected.");
}

void UserLogin::toNarrow(const WideName& name, std::string& text) {
  text.clear();
  for (size_t i = 0; i < name.length(); ++i) {
    // 0x0141 becomes 0x41, "A"; 0x0200 becomes 0 and ends the text.
    const char low = static_cast<char>(name.charAt(i) & 0xFF);
    if (low == 0) break;
    text += low;
  }
}

bool UserLogin::isFitForDirectory(const WideName& text) {
  for (size_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    // Besides the ASCII controls this refuses 0x7F to 0x9F. Above 0xFF the cut in toNarrow() would
    // make another character: 0x010A would turn into a line feed.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0xFF) return false;
  }
  return true;
}

void UserLogin::doLogin(Authentication& auth) {
  const uint32_t result = decide(auth);
  PaxonHandlerZor::instance().sendLoginResponse(port_, station_, name_, result);
}

uint32_t UserLogin::decide(Authentication& auth) {
  const uint32_t mode = auth.getLoginMode();
  // The administrator is checked locally in modes 2 to 4, so a directory that fails can't lock it
  // out. In any other mode but 1 it gets FAIL_BUSY like everyone else.
  if (mode == LOCAL_ONLY || (mode >= LDAP_ONLY && mode <= LDAP_LOCAL && isAdminUser())) {
    DIAG_IF(LDAP) << "UserLogin::doLogin  -  isLoginLocalOnly() OR isAdminUser().";
    return doLocalLogin(auth);
  }
  switch (mode) {
    case LDAP_ONLY: {
      DIAG_IF(LDAP) << "UserLogin::doLogin  -  isLoginLdapOnly().";
      if (auth.ifBypass(station_)) {
        DIAG_IF(LDAP) << "UserLogin::doLogin  - Bypass.LDAP ";
        const uint32_t result = doLocalLogin(auth);
        // One entry is spent whether the local check passed or not. "admin" returned further up
        // and spends none.
        auth.clearBypass(station_);
        return result;
      }
      DIAG_IF(LDAP) << "UserLogin::doLogin  - LDAP ";
      return doLdapLogin(auth);
    }
    case LOCAL_LDAP: {
      DIAG_IF(LDAP) << "UserLogin::doLogin  -  isLoginLocalLdap().";
      const uint32_t local = doLocalLogin(auth);
      // After a local failure the directory's result is the answer, so a wrong local password is
      // reported as FAIL_ACCESS and not FAIL_PW.
      return isLocalSuccess(local) ? local : doLdapLogin(auth);
    }
    case LDAP_LOCAL: {
      DIAG_IF(LDAP) << "UserLogin::doLogin  -  isLoginLdapLocal().";
      const uint32_t directory = doLdapLogin(auth);
      // Anything but acceptance leads to the local check: a denial, a timeout or a text the client
      // may not be given.
      return directory == OK_USER_LDAP ? directory : doLocalLogin(auth);
    }
    default:
      return FAIL_BUSY;
  }
}

bool UserLogin::isAdminUser() const {
  const bool admin = name_ == WideName(kAdminName);
  DIAG_IF(LDAP) << (admin ? "UserLogin::isAdminUser() -  YES  this is an 'admin' user"
                          : "UserLogin::isAdminUser() -  NO  this is NOT an 'admin' user");
  return admin;
}

uint32_t UserLogin::doLocalLogin(Authentication& auth) {
  const int result = auth.users().loginUser(name_, password_);
  const bool passed = isLocalSuccess(static_cast<uint32_t>(result));
  DIAG_IF(LDAP) << "UserLogin::doLocalLogin() -  Performing Local Login:"
                << (passed ? "PASS" : "FAIL");
  // A failed attempt removes whoever was recorded on this port, even under another name.
  recordUser(passed);
  return static_cast<uint32_t>(result);
}

uint32_t UserLogin::doLdapLogin(Authentication& auth) {
  // Tests the wide texts, because the narrow copies have already lost the high bits. A refusal
  // starts no client and leaves the port's record alone.
  if (!isFitForDirectory(name_) || !isFitForDirectory(password_)) {
    DIAG_IF(LDAP) << "UserLogin::doLdapLogin() - name or password refused";
    return FAIL_ACCESS;
  }
  const int status =
      sendLoginQuery(auth.createQueryString(narrowName_, narrowPassword_), auth.clientTimeoutMs());
  switch (status) {
    case kClientAccepted:
      recordUser(true);
      return OK_USER_LDAP;
    // The one exit status that removes the port's user; a denial or an unknown status, -1
    // included, keeps an earlier login.
    case kClientInvalidMode:
      DIAG_IF(LDAP) << "UserLogin::doLdapLogin() -  INVALID_MODE";
      recordUser(false);
      return FAIL_ACCESS;
    case kClientAccessDenied:
      DIAG_IF(LDAP) << "UserLogin::doLdapLogin() - ACCESS_DENIED";
      return FAIL_ACCESS;
    default:
      DIAG_IF(LDAP) << "UserLogin::doLdapLogin() -  RESULT UNKNOWN: Stopping Now...";
      return FAIL_ACCESS;
  }
}

int UserLogin::sendLoginQuery(const std::vector<std::string>& arguments, int timeoutMs) {
  DIAG_IF(LDAP) << "UserLogin::sendLoginQuery - about to fork()";
  DIAG_IF(LDAP) << "UserLogin::sendLoginQuery(parent) - waiting for child...";
  const int status = platform::env().runCommand(arguments, timeoutMs);
  // The trace shows the status as wait() would give it, with the exit code in the second byte: 8
  // appears as 2048.
  if (Debug::on(LDAP)) {
    if (status >= 0)
      Diag() << "...child exited with return code=" << status * 256;
    else
      Diag() << "...child exited ABNORMALLY: FAIL!";
  }
  return status;
}

void UserLogin::recordUser(bool loggedIn) const {
  DynamicDB& db = DynamicDB::instance();
  if (loggedIn)
    db.addUserLoggedIn(port_, name_);
  else
    db.removeUserLoggedIn(port_);
}
