#include "matrixapp/packets/PaxonHandlerZor.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/comms/Transmitter.h"

PaxonHandlerZor& PaxonHandlerZor::instance() {
  static PaxonHandlerZor handler;
  return handler;
}

void PaxonHandlerZor::forward(size_t size, PortNumber port, const uint8_t* bytes) {
  DIAG_IF(PAXON_LEVEL1) << " Fw on port 0x[" << std::hex << std::uppercase << port << "]";
  Transmitter::instance().queueBytes(port, size, bytes);
}

std::vector<uint8_t> PaxonHandlerZor::ownBlock() const {
  return ownBlockReader_ ? ownBlockReader_() : std::vector<uint8_t>();
}
