/*
 * Prints a removal through the shared pair format and, on receipt, hands its port and both Uids to
 * the route handler if there is one.
 */
#include "matrixapp/packets/route/RouteRemove.h"

#include "matrixapp/packets/route/RouteActions.h"

void RouteRemove::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteRemove       : ", " Info: Kiv(s) ");
}

int RouteRemoveZor::process() {
  if (RouteActions* actions = RouteActions::handler("RouteRemoveZor"))
    actions->routeRemove(port(), kiv(), cip());
  return 1;
}
