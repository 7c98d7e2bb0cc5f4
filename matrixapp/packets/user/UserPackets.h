// The user family: create, change and delete users, device names (answered
// only) and user lists (0x62 to 0x65, 0x68, 0x69).
#pragma once

class CommandRegistry;

void registerUserPackets(CommandRegistry& commands);
