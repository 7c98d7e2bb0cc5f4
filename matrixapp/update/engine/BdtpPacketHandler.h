// What the transfer state machines hand a received link packet to, by its
// command code (PaxonPacketHandler.h). The handler owns the packet from the
// call on and releases it on every path. Failures are class-library
// exceptions thrown by pointer.
#pragma once

#include <memory>

#include "matrixapp/update/engine/BdtpPacket.h"

class BdtpPacketHandler {
 public:
  virtual ~BdtpPacketHandler() = default;

  virtual void handle(std::unique_ptr<BdtpPacket> packet) = 0;
};
