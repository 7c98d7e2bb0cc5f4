/*
 * Ties each event command byte to a builder for its receiving class. The Zor classes are
 * registered rather than their bases because they are the ones whose process acts on a received
 * packet. Command 0x94 gets no entry here.
 */
#include "matrixapp/packets/event/EventPackets.h"

#include "matrixapp/packets/CommandRegistry.h"
#include "matrixapp/packets/event/EventDevice.h"
#include "matrixapp/packets/event/EventDeviceMultiple.h"
#include "matrixapp/packets/event/EventName.h"
#include "matrixapp/packets/event/EventPassword.h"
#include "matrixapp/packets/event/EventSwitch.h"
#include "matrixapp/packets/event/EventUser.h"

void registerEventPackets(CommandRegistry& commands) {
  commands.add(EventUser::kCommand, buildFromBytes<EventUserZor>);
  commands.add(EventDevice::kCommand, buildFromBytes<EventDeviceZor>);
  commands.add(EventName::kCommand, buildFromBytes<EventNameZor>);
  commands.add(EventDeviceMultiple::kCommand, buildFromBytes<EventDeviceMultipleZor>);
  commands.add(EventPassword::kCommand, buildFromBytes<EventPasswordZor>);
  commands.add(EventSwitch::kCommand, buildFromBytes<EventSwitchZor>);
}
