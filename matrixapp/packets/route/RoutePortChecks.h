// Where route packets may come from: requests and confirmations from
// station ports, the pod's input state from server ports. A packet from
// anywhere else is dropped by its receive action with a line under switch
// 1 naming `who`.
#pragma once

class Packet;

// Whether `packet` came in on a station port.
bool fromStationPort(const Packet& packet, const char* who);
// Whether `packet` came in on a server port.
bool fromServerPort(const Packet& packet, const char* who);
