/*
 * Turns a pod's acceptance into the same handler call that RouteInfoZor makes.
 */
#include "matrixapp/packets/route/RouteInfoCip.h"

#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RoutePath.h"

void RouteInfoCip::print(std::ostream& out, uint32_t mask) const {
  printWith(out, mask, " RouteInfoCip    : ", " Info: ");
}

int RouteInfoCipZor::process() {
  const auto farEnd = static_cast<uint8_t>(DynamicDB::instance().getRemotePort(port()));
  // The pod's end comes first: far end 1 on port 133 gives 0x01, 0x85.
  const RoutePath path(farEnd, static_cast<uint8_t>(port()));
  if (RouteActions* actions = RouteActions::handler("RouteInfoCipZor"))
    actions->routeInfo(port(), destination(), source(), path, keymse(), video());
  return 1;
}
