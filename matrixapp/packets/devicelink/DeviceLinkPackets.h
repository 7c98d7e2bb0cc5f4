// The device-link family: DevicePing, DeviceEcho, ComponentIdRequest,
// ComponentIdResponse and PeripheralStatusRequest, the packets that pass
// between directly cabled units to learn who sits at the other end.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes.
void registerDeviceLinkPackets(CommandRegistry& commands);
