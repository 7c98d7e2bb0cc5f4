// The unit's port numbers as the links, the transmit router and the packet
// layer use them: user stations from 1, the router's pseudo-ports 116..121,
// server pods from 129 (on two boards of 32 when the unit has 64).
#pragma once

#include <cstdint>

// One port number type for every layer. Lookups that find no port answer -1.
using PortNumber = int32_t;

constexpr PortNumber kFirstPseudoPort = 116;
constexpr PortNumber kSnmpPort = 117;
constexpr PortNumber kEventPort = 118;
constexpr PortNumber kConsolePort = 119;
constexpr PortNumber kUdpPort = 120;
constexpr PortNumber kTcpPort = 121;

constexpr PortNumber kFirstServerPort = 129;
constexpr PortNumber kServerPortsPerBoard = 32;
constexpr PortNumber kFirstBoardOnePort = kFirstServerPort + kServerPortsPerBoard;
