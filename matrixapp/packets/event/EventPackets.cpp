#include "matrixapp/packets/event/EventPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/event/EventPassword.h"
#include "matrixapp/packets/event/EventSwitch.h"
#include "matrixapp/packets/event/EventUser.h"

void registerEventPackets(CommandRegistry& commands) {
  commands.add(EventUser::kCommand, buildFromBytes<EventUserZor>);
  commands.add(EventPassword::kCommand, buildFromBytes<EventPasswordZor>);
  commands.add(EventSwitch::kCommand, buildFromBytes<EventSwitchZor>);
}
