#include "matrixapp/packets/route/RouteActions.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

namespace {

void dropUnhandledRoute(const char* what, PortNumber port) {
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << "RouteActions::" << what << " - not handled, dropped from Port 0x" << std::hex
           << port;
}

}  // namespace

RouteActions* RouteActions::handler(const char* who) {
  RouteActions* actions = Installed<RouteActions>::get();
  if (!actions && Debug::on(CRITICAL_ERRORS))
    Diag() << who << "::process() - no route handler, dropped";
  return actions;
}

RouteActions* RouteActions::install(RouteActions* actions) {
  return Installed<RouteActions>::exchange(actions);
}

void RouteActions::routeAdd(PortNumber port, const Uid&, const Uid&, RoutePath, int32_t, int32_t) {
  dropUnhandledRoute("routeAdd()", port);
}

void RouteActions::routeRemove(PortNumber port, const Uid&, const Uid&) {
  dropUnhandledRoute("routeRemove()", port);
}

void RouteActions::routePodRequest(PortNumber port, const Uid&, const Uid&) {
  dropUnhandledRoute("routePodRequest()", port);
}

void RouteActions::routePodReply(PortNumber port, const Uid&, const Uid&, bool) {
  dropUnhandledRoute("routePodReply()", port);
}

void RouteActions::storeCipReply(PortNumber port, int32_t, int32_t, int32_t, int32_t) {
  dropUnhandledRoute("storeCipReply()", port);
}
