/*
 * Answers an identity request with this switch's component id, on the port it came in on, if
 * answersOn() accepts that port; otherwise the request is only logged.
 */
#include "matrixapp/packets/devicelink/ComponentIdRequest.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/packets/devicelink/DeviceLinkSends.h"

int ComponentIdRequestZor::process() {
  if (!answersOn(port())) {
    DIAG_IF(PAXON_LEVEL1) << " ComponentIdRequestZor::process() - request on port 0x" << std::hex
                          << port() << " not answered";
    return 1;
  }
  DIAG_IF(CRITICAL_ERRORS) << " ComponentIdRequestZor::process() - Zor above thinks I'm a cip";
  DeviceLinkSends::instance().replyComponentId(port());
  return 1;
}
