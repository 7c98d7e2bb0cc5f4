// The configure family: Configure (GET NAME and GET UID), ConfigureName
// (the RESPONSE a device gives) and ConfigureUid (sent only). The other
// classes and actions of the family join these files as they are built.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes.
void registerConfigurePackets(CommandRegistry& commands);
