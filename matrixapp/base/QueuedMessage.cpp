#include "matrixapp/base/QueuedMessage.h"

#include <cstring>

QueuedMessage::QueuedMessage(const uint8_t* data, int32_t count, int32_t fromPort)
    : size(data && count > 0 ? count : 0), port(fromPort) {
  if (size == 0) return;
  bytes.reset(new uint8_t[static_cast<size_t>(size)]);
  std::memcpy(bytes.get(), data, static_cast<size_t>(size));
}

QueuedMessage::~QueuedMessage() {
  if (!bytes) return;
  // volatile keeps the compiler from dropping a write to memory about to die
  volatile uint8_t* p = bytes.get();
  for (int32_t i = 0; i < size; ++i) p[i] = 0;
}
