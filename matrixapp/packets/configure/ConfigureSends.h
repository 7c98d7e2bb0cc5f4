// The sender facade's configure operations (see PaxonHandlerZor).
#pragma once

#include "matrixapp/base/PortNumbers.h"

class Uid;

class ConfigureSends {
 public:
  // Configure GET NAME: asks a device for its name.
  void sendGetName(PortNumber port, const Uid& destination);
  // ConfigureName RESPONSE with the unit's own name.
  void replyConfigureName(PortNumber port, const Uid& destination);
  // ConfigureUid RESPONSE with the unit's own Uid as held in memory.
  void replyConfigureUid(PortNumber port, const Uid& destination);

 protected:
  ~ConfigureSends() = default;
};
