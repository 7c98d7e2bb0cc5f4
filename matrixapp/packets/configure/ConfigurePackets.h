// The configure family: the unit's name, Uid, debug switches and
// directory-login settings read and set (Configure, ConfigureName,
// ConfigureUid, ConfigureDebug, ConfigureNet), and the keyboard layout and
// active time, which the switch does not keep (ConfigureSun,
// ConfigureActiveTime).
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes.
void registerConfigurePackets(CommandRegistry& commands);
