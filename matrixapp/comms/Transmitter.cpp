/*
 * Looks up and swaps the one installed transmitter; the default peerAddress() answers false and
 * leaves `address` untouched.
 */
#include "matrixapp/comms/Transmitter.h"

#include "matrixapp/base/Installed.h"

Transmitter& Transmitter::instance() { return Installed<Transmitter>::getOrDie("Transmitter"); }

bool Transmitter::peerAddress(const Uid&, uint32_t&) { return false; }

Transmitter* Transmitter::install(Transmitter* transmitter) {
  return Installed<Transmitter>::exchange(transmitter);
}
