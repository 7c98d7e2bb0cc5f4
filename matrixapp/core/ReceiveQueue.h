// Hands a received message to the receive queue, which takes pointers.
#pragma once

#include <memory>

#include "matrixapp/core/ControllerQueue.h"
#include "matrixapp/core/QueuedMessage.h"

// Puts `message` on `queue` (waiting for a free place). False when the queue
// refused it; the message is then freed (its bytes zeroed).
inline bool putReceived(ControllerQueue& queue, std::unique_ptr<QueuedMessage> message) {
  if (!queue.put(message.get())) return false;
  message.release();  // the consumer owns it now
  return true;
}
