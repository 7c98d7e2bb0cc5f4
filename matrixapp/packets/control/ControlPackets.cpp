/*
 * Ties command byte 0x45 to ControlZor, the class with the receive action.
 */
#include "matrixapp/packets/control/ControlPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/control/Control.h"

void registerControlPackets(CommandRegistry& commands) {
  commands.add(Control::kCommand, buildFromBytes<ControlZor>);
}
