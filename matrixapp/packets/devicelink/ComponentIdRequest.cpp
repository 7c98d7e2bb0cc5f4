#include "matrixapp/packets/devicelink/ComponentIdRequest.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/PaxonHandlerZor.h"

int ComponentIdRequestZor::process() {
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << " ComponentIdRequestZor::process() - Zor above thinks I'm a cip";
  PaxonHandlerZor::instance().replyComponentId(port());
  return 1;
}
