/*
 * Prints a request, and queues a received one with the route handler once its port has passed the
 * station check.
 */
#include "matrixapp/packets/route/RouteRequest.h"

#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RoutePortChecks.h"

void RouteRequest::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteRequest ", " Info:");
}

int RouteRequestZor::process() {
  // A request that fails this check never reaches the handler, but the result is 1 as for a queued
  // one.
  if (!fromStationPort(*this, "RouteRequestZor")) return 1;
  if (RouteActions* actions = RouteActions::handler("RouteRequestZor"))
    actions->queueRouteRequest(port(), destination(), source(), keymse(), video());
  return 1;
}
