// The one place where the switch composes and sends packets of its own; and
// `forward`, which passes received bytes on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class PaxonHandlerZor {
 public:
  static PaxonHandlerZor& instance();

  // Passes `size` bytes unchanged to the transmit router for `port`.
  void forward(size_t size, PortNumber port, const uint8_t* bytes);

 private:
  PaxonHandlerZor() = default;
};
