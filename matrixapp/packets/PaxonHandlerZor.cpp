/*
 * Ties the sender facade to its installed instance and passes received bytes on to the
 * transmitter. Each family's send group has its own instance(), and they all resolve to the one
 * installed facade, so a family can send without knowing the facade's type. Installing a handler
 * therefore switches every group at once, and using a group before that ends the process.
 */
#include "matrixapp/packets/PaxonHandlerZor.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/comms/Transmitter.h"

PaxonHandlerZor& PaxonHandlerZor::instance() {
  return Installed<PaxonHandlerZor>::getOrDie("PaxonHandlerZor");
}

PaxonHandlerZor* PaxonHandlerZor::install(PaxonHandlerZor* handler) {
  return Installed<PaxonHandlerZor>::exchange(handler);
}

ConfigureSends& ConfigureSends::instance() { return PaxonHandlerZor::instance(); }
ControlSends& ControlSends::instance() { return PaxonHandlerZor::instance(); }
DatabaseSends& DatabaseSends::instance() { return PaxonHandlerZor::instance(); }
DeviceLinkSends& DeviceLinkSends::instance() { return PaxonHandlerZor::instance(); }
EventSends& EventSends::instance() { return PaxonHandlerZor::instance(); }
RightsSends& RightsSends::instance() { return PaxonHandlerZor::instance(); }
RouteSends& RouteSends::instance() { return PaxonHandlerZor::instance(); }
StatusSends& StatusSends::instance() { return PaxonHandlerZor::instance(); }
SystemSends& SystemSends::instance() { return PaxonHandlerZor::instance(); }
UpdateSends& UpdateSends::instance() { return PaxonHandlerZor::instance(); }
UserSends& UserSends::instance() { return PaxonHandlerZor::instance(); }

void PaxonHandlerZor::forward(size_t size, PortNumber port, const uint8_t* bytes) {
  DIAG_IF(PAXON_LEVEL1) << " Fw on port 0x[" << std::hex << std::uppercase << port << "]";
  // The result of queueBytes is dropped, so a caller cannot tell whether the bytes were queued.
  Transmitter::instance().queueBytes(port, size, bytes);
}

std::vector<uint8_t> PaxonHandlerZor::ownBlock() const {
  // Calling an empty std::function would throw, so a facade built without a reader gives an empty
  // list.
  return ownBlockReader_ ? ownBlockReader_() : std::vector<uint8_t>();
}
