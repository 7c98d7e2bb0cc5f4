// Whether the SNMP agent runs: the transmit router drops packets for its
// pipe while it does not. The application object keeps the state and is
// wired in at start-up.
#pragma once

class SnmpAgentState {
 public:
  virtual ~SnmpAgentState() = default;
  virtual bool isSnmpAgentRunning() const = 0;
};
