// The peripheral family: keyboard, mouse, PS/2, server-power and tone
// packets. The switch acts on none of them: the factory reports most as not
// implemented, passes a ToneSequenceRequest from a station on raw, and
// builds only a Ps2PeripheralStatus addressed to it, which it logs.
#pragma once

class CommandRegistry;

// Registers the family's receive-side classes (Ps2PeripheralStatus).
void registerPeripheralPackets(CommandRegistry& commands);
