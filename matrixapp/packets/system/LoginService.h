// What the login query's receive action (and, for the bypass, the packet
// factory) asks of the login worker, which lives in a higher layer and
// installs itself here at start-up.
//
// Called on the dispatch thread; neither call waits for the worker.
#pragma once

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/base/WideName.h"

class LoginService {
 public:
  virtual ~LoginService() = default;

  // The one installed; null (with a line under switch 1 naming `who`) when
  // none is.
  static LoginService* service(const char* who);
  // Installs `service` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static LoginService* install(LoginService* service);

  // Hands the login of the station `station` on `port` to the worker, which
  // answers it. False, with nothing queued, when the worker's queue is full.
  [[nodiscard]] virtual bool queueLogin(const WideName& name, const WideName& password,
                                        const Uid& station, PortNumber port) = 0;
  // The next directory-only login from `station` is checked against the
  // local user table instead. False when the list of such stations is full.
  virtual bool setBypass(const Uid& station) = 0;
};
