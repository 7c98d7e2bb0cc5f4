/*
 * Passes received route information to the handler with its path as it came; no hop is added here.
 */
#include "matrixapp/packets/route/RouteInfo.h"

#include "matrixapp/packets/route/RouteActions.h"

void RouteInfo::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteInfo    : ");
}

int RouteInfoZor::process() {
  if (RouteActions* actions = RouteActions::handler("RouteInfoZor"))
    actions->routeInfo(port(), destination(), source(), path(), keymse(), video());
  return 1;
}
