// The unit's port numbers as the links, the transmit router and the packet
// layer use them: user stations from 1, the router's pseudo-ports 116..121,
// server pods from 129 (on two boards of 32 when the unit has 64).
#pragma once

constexpr int kFirstPseudoPort = 116;
constexpr int kSnmpPort = 117;
constexpr int kEventPort = 118;
constexpr int kConsolePort = 119;
constexpr int kUdpPort = 120;
constexpr int kTcpPort = 121;

constexpr int kFirstServerPort = 129;
constexpr int kServerPortsPerBoard = 32;
constexpr int kFirstBoardOnePort = kFirstServerPort + kServerPortsPerBoard;
