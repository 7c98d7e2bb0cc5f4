/*
 * Turns each route operation into one packet object and sends it straight away. The operations
 * differ only in the packet class and the fields they fill in; all of them end in the private
 * send(), which alone decides on the transmitter. Nothing is kept between calls, so the operations
 * can be called in any order.
 */
#include "matrixapp/packets/route/RouteSends.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/packets/PaxonPrinterZor.h"
#include "matrixapp/packets/route/CipStatus.h"
#include "matrixapp/packets/route/RouteAdd.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/packets/route/RouteInfo.h"
#include "matrixapp/packets/route/RouteInfoPending.h"
#include "matrixapp/packets/route/RoutePod.h"
#include "matrixapp/packets/route/RouteRefuse.h"
#include "matrixapp/packets/route/RouteRemove.h"
#include "matrixapp/packets/route/RouteRequest.h"
#include "matrixapp/packets/route/RouteUnlock.h"

namespace {

// Goes into every pending notice, whatever its port or destination.
constexpr uint8_t kRouteInfoPendingTime = 3;

}  // namespace

// The installed transmitter is looked up only when none was bound, and anew for each packet. An
// operation that went round this method would miss the bound transmitter, and the route handler's
// packets would then leave through the installed one.
void RouteSends::send(const Packet& packet, PortNumber port) const {
  printAndSend(packet, port, transmitter_ ? *transmitter_ : Transmitter::instance());
}

void RouteSends::sendRouteRequest(PortNumber port, const Uid& destination, const Uid& source,
                                  int32_t keymse, int32_t video) {
  send(RouteRequestZor(destination, source, keymse, video), port);
}

void RouteSends::sendRouteInfo(PortNumber port, const Uid& destination, const Uid& source,
                               const RoutePath& path, int32_t keymse, int32_t video) {
  send(RouteInfoZor(destination, source, path, keymse, video), port);
}

// The destination addresses the packet, while kiv and cip travel in its body; neither is derived
// from the other, so the caller must supply both.
void RouteSends::sendRouteRefuse(PortNumber port, const Uid& destination, int32_t keymse,
                                 int32_t reason, const Uid& kiv, const Uid& cip) {
  send(RouteRefuseZor(destination, keymse, reason, kiv, cip), port);
}

void RouteSends::sendRouteInfoPending(PortNumber port, const Uid& destination) {
  send(RouteInfoPendingZor(destination, kRouteInfoPendingTime), port);
}

void RouteSends::sendRouteUnlock(PortNumber port, const Uid& destination) {
  send(RouteUnlockZor(destination), port);
}

// The destination stands apart from the Uid pair because a removal can travel towards either end
// of the route.
void RouteSends::sendRouteRemove(PortNumber port, const Uid& destination, const Uid& kiv,
                                 const Uid& cip) {
  send(RouteRemoveZor(destination, kiv, cip), port);
}

// Only input 1 selects port 1. Input 2 gives port 2, and so does any other value, such as 0 or 7,
// without an error.
void RouteSends::sendRoutePodGranted(PortNumber port, const Uid& destination, const Uid& source,
                                     int input) {
  const RoutePodZor packet(
      destination, source,
      input == 1 ? RoutePodPurpose::GRANTED_PORT1 : RoutePodPurpose::GRANTED_PORT2);
  // The extra print does not stop the packet: it is still sent below. The packet is a named object
  // here because both the printer and send() use it.
  if (destination.family() == DeviceFamily::NONE && Debug::on(CRITICAL_ERRORS))
    PaxonPrinterZor::instance().print(&packet);
  send(packet, port);
}

void RouteSends::sendRoutePodMatingCall(PortNumber port, const Uid& destination,
                                        const Uid& source) {
  send(RoutePodZor(destination, source, RoutePodPurpose::MATING_CALL), port);
}

void RouteSends::sendRoutePodNoActiveUser(PortNumber port, const Uid& destination,
                                          const Uid& source) {
  send(RoutePodZor(destination, source, RoutePodPurpose::NO_ACTIVE_USER), port);
}

void RouteSends::sendRouteAdd(PortNumber port, const Uid& destination, const Uid& source,
                              const RoutePath& path, int32_t keymse, int32_t video) {
  send(RouteAddZor(destination, source, path, keymse, video), port);
}

// Takes no destination, unlike the other operations: the port and the action are all the caller
// chooses.
void RouteSends::sendCipStatus(PortNumber port, int32_t action) {
  send(CipStatusZor(action), port);
}
