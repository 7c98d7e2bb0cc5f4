/*
 * Keeps the replaceable process-wide transmitter, falling back to the communications controller.
 */
#include "matrixapp/packets/Transmitter.h"

#include <atomic>

#include "matrixapp/core/CommsController.h"

namespace {
std::atomic<Transmitter*> installed{nullptr};
}  // namespace

Transmitter& Transmitter::instance() {
  // Loaded once, so a concurrent install(nullptr) cannot make the tested pointer null.
  Transmitter* t = installed.load();
  return t ? *t : CommsController::instance();
}

void Transmitter::install(Transmitter* transmitter) { installed.store(transmitter); }
