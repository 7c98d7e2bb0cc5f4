// Test helper: takes messages off a receive queue without ever blocking for
// longer than a bounded wait.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "matrixapp/core/ControllerQueue.h"
#include "matrixapp/core/QueuedMessage.h"

// The next message, or null when none arrived within `waitMs`.
inline std::unique_ptr<QueuedMessage> takeMessage(ControllerQueue& queue, int waitMs = 5000) {
  for (int waited = 0; queue.size() == 0; waited += 5) {
    if (waited >= waitMs) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::unique_ptr<QueuedMessage>(static_cast<QueuedMessage*>(queue.get()));
}

inline std::vector<uint8_t> bytesOf(const QueuedMessage& message) {
  if (!message.bytes) return {};
  return std::vector<uint8_t>(message.bytes.get(), message.bytes.get() + message.size);
}

// A short-form packet of `size` bytes (4..255): 60 60 size-3 command, then
// bytes counting up from 4.
inline std::vector<uint8_t> shortPacket(size_t size, uint8_t command = 0x45) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i);
  p[0] = p[1] = 0x60;
  p[2] = static_cast<uint8_t>(size - 3);
  p[3] = command;
  return p;
}

// A long-form packet of `size` bytes: length size-3 big-endian, FF, command.
inline std::vector<uint8_t> longPacket(size_t size, uint8_t command = 0x6E) {
  std::vector<uint8_t> p(size);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7);
  p[0] = static_cast<uint8_t>((size - 3) >> 8);
  p[1] = static_cast<uint8_t>(size - 3);
  p[2] = 0xFF;
  p[3] = command;
  return p;
}
