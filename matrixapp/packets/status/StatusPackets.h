// The status family: StatusRequest, answered with a ZorReportNet.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes (StatusRequest; a
// ZorReportNet is never taken from the wire).
void registerStatusPackets(CommandRegistry& commands);
