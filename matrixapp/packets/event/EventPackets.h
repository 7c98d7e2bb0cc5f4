// The event family: EventUser, EventDevice, EventName, EventPassword,
// EventSwitch and EventDeviceMultiple.
#pragma once

class CommandRegistry;

// Registers the receive-side classes: EventDevice, EventDeviceMultiple and
// EventName, which tell device discovery (RemoteCipEvents), and EventUser,
// EventPassword and EventSwitch, which are only printed.
void registerEventPackets(CommandRegistry& commands);
