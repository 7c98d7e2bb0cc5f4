#include "matrixapp/packets/devicelink/ComponentIdRequest.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/PaxonHandlerZor.h"

int ComponentIdRequestZor::process() {
  if (!answersOn(port())) {
    if (Debug::on(PAXON_LEVEL1))
      Diag() << " ComponentIdRequestZor::process() - request on port 0x" << std::hex << port()
             << " not answered";
    return 1;
  }
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << " ComponentIdRequestZor::process() - Zor above thinks I'm a cip";
  PaxonHandlerZor::instance().replyComponentId(port());
  return 1;
}
