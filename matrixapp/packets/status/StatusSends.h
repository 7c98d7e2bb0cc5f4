// The sender facade's status operations (see PaxonHandlerZor).
#pragma once

#include <memory>
#include <vector>

#include "matrixapp/base/PortNumbers.h"

class Link;
class Uid;

class StatusSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static StatusSends& instance();

  void sendStatusRequest(PortNumber port, const Uid& destination);
  // A ZorReportNet carrying `links`, sent only to the management
  // application or the SNMP agent (destination family 0x70 or 0x75) and
  // only with at most ZorReportNet::kMaxLinks links; otherwise nothing is
  // sent. The links are freed either way.
  void sendZorReportNet(PortNumber port, const Uid& destination,
                        std::vector<std::unique_ptr<Link>> links);

 protected:
  ~StatusSends() = default;
};
