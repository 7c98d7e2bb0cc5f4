// The event family: EventUser, EventDevice, EventName, EventPassword,
// EventSwitch and EventDeviceMultiple.
#pragma once

class CommandRegistry;

// Registers the receive-side classes whose receive actions exist:
// EventUser, EventPassword and EventSwitch, which are only printed.
void registerEventPackets(CommandRegistry& commands);
