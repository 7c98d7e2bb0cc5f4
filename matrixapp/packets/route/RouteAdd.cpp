/*
 * Prints a route confirmation and checks its path against the port it came in on before the route
 * handler sees it.
 */
#include "matrixapp/packets/route/RouteAdd.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RoutePortChecks.h"

void RouteAdd::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteAdd         : ");
}

int RouteAddZor::process() {
  if (!fromStationPort(*this, "RouteAddZor")) return 1;
  // The hops are taken off a copy, so the handler and the diagnostic below still get the whole
  // path.
  RoutePath hops = path();
  const int named = hops.takeOwnHops().kivPort;
  if (named != port()) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteAddZor::process() - path" << path().toString()
                             << " names port 0x" << std::hex << named << ", dropped from Port 0x"
                             << port();
    return 1;
  }
  if (RouteActions* actions = RouteActions::handler("RouteAddZor"))
    actions->routeAdd(port(), destination(), source(), path(), keymse(), video());
  return 1;
}
