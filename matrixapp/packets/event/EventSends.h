// The sender facade's event operations (see PaxonHandlerZor).
#pragma once

#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/db/CipEntry.h"

class Uid;
class WideName;

class EventSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static EventSends& instance();

  static constexpr size_t kMaxMultipleCips = 1024;

  // An EventDevice whose type follows the family of `device` (0x10/0x11
  // CIP, 0x20 ZOR, 0x30 ERM, 0x40 KIV, 0x50 RCM; ON or OFF by `on`). A
  // device of any other family is refused with a line under switch 1.
  void sendDeviceEventdeviceName(PortNumber port, const Uid& destination, const Uid& device,
                                 const WideName& name, bool on, PortNumber localPort,
                                 PortNumber remotePort);
  // An EventName of type NAME_UPDATED with an empty changed-by name; not
  // printed.
  void sendNameChangedEvent(PortNumber port, const Uid& destination, const Uid& device,
                            const WideName& oldName, const WideName& newName, const Uid& station);
  // `servers` in EventDeviceMultiple packets of five (CIP ON or CIP OFF);
  // the packet with the final server carries `last`, the others 0. An empty
  // list sends nothing; more than kMaxMultipleCips are refused with a line
  // under switch 1.
  void sendMultipleCipEvent(PortNumber port, const Uid& destination, bool on,
                            const std::vector<CipEntry>& servers, bool last);

 protected:
  ~EventSends() = default;
};
