/*
 * Gives packet code one shared place to reach the login worker, by keeping the installed pointer
 * in Installed<LoginService>.
 */
#include "matrixapp/packets/system/LoginService.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

LoginService* LoginService::service(const char* who) {
  LoginService* service = Installed<LoginService>::get();
  if (!service) DIAG_IF(CRITICAL_ERRORS) << who << " - no login worker";
  return service;
}

LoginService* LoginService::install(LoginService* service) {
  return Installed<LoginService>::exchange(service);
}
