// The sender facade's configure operations (see PaxonHandlerZor).
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Uid;

class ConfigureSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static ConfigureSends& instance();

  // Configure GET NAME: asks a device for its name.
  void sendGetName(PortNumber port, const Uid& destination);
  // ConfigureName RESPONSE with the unit's own name.
  void replyConfigureName(PortNumber port, const Uid& destination);
  // ConfigureUid RESPONSE with the unit's own Uid as held in memory.
  void replyConfigureUid(PortNumber port, const Uid& destination);
  // ConfigureDebug SET of switch `value`.
  void sendConfigureDebug(PortNumber port, const Uid& destination, uint32_t value);
  // ConfigureNet ACK with `result` (23 bytes), or without one (22 bytes);
  // not printed.
  void replyConfigureNetAck(PortNumber port, const Uid& destination, uint32_t purpose,
                            uint8_t result);
  void replyConfigureNetAck(PortNumber port, const Uid& destination, uint32_t purpose);
  // ConfigureNet RESPONSE with the directory settings in use; the search
  // password zeroed unless `withSearchPassword`. Not printed; nothing is
  // sent while no settings service is installed.
  void replyLdapSettings(PortNumber port, const Uid& destination, uint32_t purpose,
                         bool withSearchPassword);

 protected:
  ~ConfigureSends() = default;
};
