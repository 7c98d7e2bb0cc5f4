// The control family: Control, which the switch sends and acts on.
#pragma once

class CommandRegistry;

// Registers the family's receive-side class.
void registerControlPackets(CommandRegistry& commands);
