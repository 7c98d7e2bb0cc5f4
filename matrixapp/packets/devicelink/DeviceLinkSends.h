// The sender facade's device-link operations (see PaxonHandlerZor). Each
// takes only the port of the link (or TCP connection) to send on.
#pragma once

#include "matrixapp/base/PortNumbers.h"

class DeviceLinkSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static DeviceLinkSends& instance();

  void sendDevicePing(PortNumber port);
  // This unit's echo: its own Uid, with `port` as the remote port.
  void sendDeviceEcho(PortNumber port);
  void sendComponentIdRequest(PortNumber port);
  // The unit's own block list (PaxonHandlerZor::ownBlock) with the current
  // own Uid in its identity block. An empty list, or one too long for the
  // packet, is refused with a line under switch 1 and nothing is sent.
  void replyComponentId(PortNumber port);

 protected:
  ~DeviceLinkSends() = default;
};
