#include "matrixapp/packets/route/RouteActions.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"

namespace {

void notHandled(const char* what, PortNumber port) {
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
  notHandled("routeAdd()", port);
}

void RouteActions::routeRemove(PortNumber port, const Uid&, const Uid&) {
  notHandled("routeRemove()", port);
}

void RouteActions::routePodRequest(PortNumber port, const Uid&, const Uid&) {
  notHandled("routePodRequest()", port);
}

void RouteActions::routePodReply(PortNumber port, const Uid&, const Uid&, bool) {
  notHandled("routePodReply()", port);
}

void RouteActions::storeCipReply(PortNumber port, int32_t, int32_t, int32_t, int32_t) {
  notHandled("storeCipReply()", port);
}
