/*
 * Ties each command byte of the route family to a function that builds the receiving class. The
 * byte comes from the plain packet class and the object from its Zor class, whose process() holds
 * the receive action. For example, 0x50 leads to a RouteRequestZor.
 */
#include "matrixapp/packets/route/RoutePackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/route/CipReply.h"
#include "matrixapp/packets/route/CipStatus.h"
#include "matrixapp/packets/route/RouteAdd.h"
#include "matrixapp/packets/route/RouteInfo.h"
#include "matrixapp/packets/route/RouteInfoCip.h"
#include "matrixapp/packets/route/RouteInfoPending.h"
#include "matrixapp/packets/route/RoutePod.h"
#include "matrixapp/packets/route/RouteRefuse.h"
#include "matrixapp/packets/route/RouteRemove.h"
#include "matrixapp/packets/route/RouteRequest.h"
#include "matrixapp/packets/route/RouteUnlock.h"

void registerRoutePackets(CommandRegistry& commands) {
  // The two names in a line must belong together, since the compiler does not check that the
  // command fits the class.
  commands.add(RouteRequest::kCommand, buildFromBytes<RouteRequestZor>);
  commands.add(RouteInfoCip::kCommand, buildFromBytes<RouteInfoCipZor>);
  commands.add(RouteInfo::kCommand, buildFromBytes<RouteInfoZor>);
  commands.add(RouteRefuse::kCommand, buildFromBytes<RouteRefuseZor>);
  // Registered although its process() does nothing but return 1.
  commands.add(RouteInfoPending::kCommand, buildFromBytes<RouteInfoPendingZor>);
  commands.add(RouteUnlock::kCommand, buildFromBytes<RouteUnlockZor>);
  commands.add(RouteRemove::kCommand, buildFromBytes<RouteRemoveZor>);
  commands.add(RoutePod::kCommand, buildFromBytes<RoutePodZor>);
  commands.add(RouteAdd::kCommand, buildFromBytes<RouteAddZor>);
  commands.add(CipStatus::kCommand, buildFromBytes<CipStatusZor>);
  commands.add(CipReply::kCommand, buildFromBytes<CipReplyZor>);
}
