// What the dispatch thread hands each received message to: the packet
// factory, which sits above the controller and is wired in at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class MessageDispatcher {
 public:
  virtual ~MessageDispatcher() = default;
  // Called on the dispatch thread only, one message at a time. `bytes` (which
  // may be null) stay the caller's.
  virtual void dispatch(size_t size, PortNumber port, const uint8_t* bytes) = 0;
};
