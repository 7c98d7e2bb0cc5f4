// The sender facade's system operations (see PaxonHandlerZor).
#pragma once

#include "matrixapp/base/PortNumbers.h"

class SystemInformation;
class Uid;
class WideName;

class SystemSends {
 public:
  // System GET INFO: asks a device for its system information.
  void sendGetSystemInfo(PortNumber port, const Uid& destination);
  // SystemInfo with the unit's own name and block list
  // (PaxonHandlerZor::ownBlock).
  void sendSystemInfo(PortNumber port, const Uid& destination);
  // SystemInfo from `source` with its `name` and `info`: the switch answers
  // for a server pod.
  void sendDeviceSystemInfo(PortNumber port, const Uid& destination, const Uid& source,
                            const WideName& name, const SystemInformation& info);

 protected:
  ~SystemSends() = default;
};
