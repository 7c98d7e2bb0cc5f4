// Where end-to-end tests read the events a unit sends to the management
// application (UDP 9737, after the configuration-ID tag) and to the SNMP
// agent (the agent's pipe).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/SimPackets.h"
#include "tests/matrixapp/BroadcastListener.h"
#include "tests/matrixapp/MatrixAppProcess.h"

namespace e2e {

// The first datagram within timeoutMs whose packet (after the
// configuration-ID tag) `accept` takes; empty when none came.
Bytes broadcastOf(BroadcastListener& listener, const sim::PacketTest& accept, int timeoutMs);

// The SNMP agent's pipe, opened for reading as the agent would.
class SnmpPipeReader {
 public:
  explicit SnmpPipeReader(const MatrixAppProcess& app);
  ~SnmpPipeReader();
  SnmpPipeReader(const SnmpPipeReader&) = delete;
  SnmpPipeReader& operator=(const SnmpPipeReader&) = delete;
  bool open() const { return fd_ >= 0; }

  // The first packet of a pipe message (10-byte header: 0 0 0 10 1 2 and
  // the packet's length) that `accept` takes, within timeoutMs.
  Bytes packetOf(const sim::PacketTest& accept, int timeoutMs);

 private:
  int fd_;
  Bytes pending_;
};

}  // namespace e2e
