// An item of the receive queue and of the event queue: an owned copy of a
// message's bytes, their count and the port the message came from (0 on the
// event queue). Whoever takes it from a queue owns it and deletes it.
#pragma once

#include <cstdint>
#include <memory>

struct QueuedMessage {
  // Copies `size` bytes of `data`; no bytes when size <= 0 or data is null.
  QueuedMessage(const uint8_t* data, int32_t size, int32_t port);
  QueuedMessage(const QueuedMessage&) = delete;
  QueuedMessage& operator=(const QueuedMessage&) = delete;
  // Zeroes the bytes before they are freed: messages may carry passwords.
  ~QueuedMessage();

  std::unique_ptr<uint8_t[]> bytes;  // null when size is 0
  int32_t size;
  int32_t port;
};
