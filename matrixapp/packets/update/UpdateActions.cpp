/*
 * Links the receive actions to the one installed update coordinator and turns away senders that
 * the change rule refuses.
 */
#include "matrixapp/packets/update/UpdateActions.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/packets/ChangeRule.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/update/UpdateSends.h"

UpdateActions* UpdateActions::handler(const char* who) {
  UpdateActions* actions = Installed<UpdateActions>::get();
  if (!actions) DIAG_IF(CRITICAL_ERRORS) << who << "::process() - no update handler, dropped";
  return actions;
}

UpdateActions* UpdateActions::install(UpdateActions* actions) {
  return Installed<UpdateActions>::exchange(actions);
}

bool handOverToUpdates(const Packet& packet, const char* who) {
  UpdateActions* actions = UpdateActions::handler(who);
  // A missing coordinator and a handle that returns false look the same to the caller; only the
  // first is reported here, by handler.
  return actions && actions->handle(packet);
}

bool mayAskUpdates(const UidPacket& request, const char* who) {
  if (ChangeRule::allows(request, who)) return true;
  // The refusal goes back to the request's source Uid through the port it came in on.
  UpdateSends::instance().replyUpgradeRefused(request.port(), request.source());
  return false;
}
