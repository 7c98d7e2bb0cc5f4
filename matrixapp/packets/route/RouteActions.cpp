/*
 * Both functions work on the one slot in Installed<RouteActions>, so packets reach the handler
 * without knowing its class.
 */
#include "matrixapp/packets/route/RouteActions.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

RouteActions* RouteActions::handler(const char* who) {
  RouteActions* actions = Installed<RouteActions>::get();
  if (!actions) DIAG_IF(CRITICAL_ERRORS) << who << "::process() - no route handler, dropped";
  return actions;
}

RouteActions* RouteActions::install(RouteActions* actions) {
  return Installed<RouteActions>::exchange(actions);
}
