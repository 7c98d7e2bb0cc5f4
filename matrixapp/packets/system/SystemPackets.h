// The system family (0x80 to 0x8D): requests and answers about a unit as a
// whole, logins, forced connections, user settings and status, dismissals,
// discovery of switches and system information.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes (a received 0x80 is a
// System; SystemLoginResponse is never built from received bytes).
void registerSystemPackets(CommandRegistry& commands);
