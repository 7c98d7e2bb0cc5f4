/*
 * Shows a pod's input state with its codes turned into names, and passes the raw codes of a
 * received one to the route handler.
 */
#include "matrixapp/packets/route/CipReply.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RoutePortChecks.h"

void CipReply::print(std::ostream& out, uint32_t mask) const {
  if (!printPrefix(out, mask, " CipReply        : ")) return;
  if (mask & PacketPrintMask::INFO)
    out << " Info: Lock[" << PodInputState::name(lock()) << "] Active["
        << PodInputState::name(active()) << "] Mode[" << PodInputState::name(mode()) << "] Count["
        << unsigned{count()} << "]";
  out << "\n";
}

int CipReplyZor::process() {
  // The result is 1 on each path, so a caller cannot tell a dropped reply from a stored one.
  if (!fromServerPort(*this, "CipReplyZor")) return 1;
  if (RouteActions* actions = RouteActions::handler("CipReplyZor"))
    actions->storeCipReply(port(), lock(), active(), mode(), count());
  return 1;
}
