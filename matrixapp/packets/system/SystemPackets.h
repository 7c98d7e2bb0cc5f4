// The system family: System (its INFO purpose) and SystemInfo. The other
// classes of the family join these files as they are built.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes.
void registerSystemPackets(CommandRegistry& commands);
