#include "matrixapp/packets/PaxonHandlerZor.h"

#include "matrixapp/core/Debug.h"
#include "matrixapp/packets/Transmitter.h"

PaxonHandlerZor& PaxonHandlerZor::instance() {
  static PaxonHandlerZor handler;
  return handler;
}

void PaxonHandlerZor::forward(size_t size, uint32_t port, const uint8_t* bytes) {
  if (Debug::on(PAXON_LEVEL1))
    Diag() << " Fw on port 0x[" << std::hex << std::uppercase << port << "]";
  Transmitter::instance().queueBytes(port, size, bytes);
}
