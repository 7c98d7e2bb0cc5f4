#pragma once

class CommandRegistry;

// Registers the rights, hotkey, user-data and server-list packets.
void registerRightsPackets(CommandRegistry& commands);
