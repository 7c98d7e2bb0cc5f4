/*
 * Binds command code 0xA9 to a builder that makes a Ps2PeripheralStatusZor from received bytes.
 */
#include "matrixapp/packets/peripheral/PeripheralPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/peripheral/Ps2PeripheralStatus.h"

void registerPeripheralPackets(CommandRegistry& commands) {
  commands.add(Ps2PeripheralStatus::kCommand, buildFromBytes<Ps2PeripheralStatusZor>);
}
