/*
 * Carries a user's login between bytes and fields, and passes a received one to the login worker.
 * process() makes its checks in order and stops at the first that fails, answering the station
 * itself. Once the worker has accepted the login, process() sends no answer, so each query gets
 * one from here or is left to the worker.
 */
#include "matrixapp/packets/system/SystemLoginQuery.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/ReceivedFields.h"
#include "matrixapp/packets/system/LoginService.h"
#include "matrixapp/packets/system/SystemLoginResponse.h"
#include "matrixapp/packets/system/SystemSends.h"

SystemLoginQuery::SystemLoginQuery(const Uid& destination, const WideName& user,
                                   const WideName& password)
    : UidPacket(kApplicationAddress, kCommand), user_(user), password_(password) {
  setLength(kSize);
  setUids(destination);
}

SystemLoginQuery::SystemLoginQuery(const uint8_t* bytes, size_t size)
    : user_(receivedName(bytes, size, kUserOffset)),
      password_(receivedName(bytes, size, kPasswordOffset)) {
  parseHeaderAndUids(bytes, size);
}

void SystemLoginQuery::byteize(uint8_t* out) const {
  writeHeaderAndUids(out);
  user_.toBytes(out + kUserOffset);
  password_.toBytes(out + kPasswordOffset);
}

void SystemLoginQuery::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " SystemLoginQuery: ")) return;
  printUids(out, mask);
  if (mask & PacketPrintMask::INFO) out << " Info: User[" << user_ << "]";
  out << "\n";
}

int SystemLoginQueryZor::process() {
  DynamicDB& db = DynamicDB::instance();
  // This is the only refusal with result 0; the later ones give 1.
  if (!db.isPortConnected(port())) {
    DIAG_IF(CRITICAL_ERRORS) << " SystemLoginQueryZor::process() - No Link for Logging in Device ";
    answer(FAIL_ACCESS);
    return 0;
  }
  if (db.isCommissioning()) {
    DIAG_IF(STATIC_DATABASE) << "SystemLoginQueryZor::process() - refused " << source();
    answer(FAIL_ACCESS);
    return 1;
  }
  // service() has already written the diagnostic line when it returns null, so only the answer is
  // left to send.
  LoginService* logins = LoginService::service("SystemLoginQueryZor::process()");
  if (!logins) {
    answer(FAIL_ACCESS);
    return 1;
  }
  DIAG_IF(LDAP) << "SystemLoginQueryZor::process() - Putting Login Query on the Login Queue";
  // The source and port go along because the worker answers later, when this packet is no longer
  // being processed.
  if (!logins->queueLogin(user(), password(), source(), port())) {
    DIAG_IF(CRITICAL_ERRORS) << "SystemLoginQueryZor::process() - login queue full, refused "
                             << source();
    answer(FAIL_BUSY);
  }
  return 1;
}

// The refusal goes back to the station that asked, on the port it used, and repeats the user name
// from the query.
void SystemLoginQueryZor::answer(uint32_t result) const {
  SystemSends::instance().sendLoginResponse(port(), source(), user(), result);
}
