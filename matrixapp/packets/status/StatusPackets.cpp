/*
 * Registers the builder that turns a received 0x46 packet into a StatusRequestZor.
 */
#include "matrixapp/packets/status/StatusPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/status/StatusRequest.h"

void registerStatusPackets(CommandRegistry& commands) {
  commands.add(StatusRequest::kCommand, buildFromBytes<StatusRequestZor>);
}
