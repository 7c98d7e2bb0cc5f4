// The sender facade's system operations (see PaxonHandlerZor).
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Packet;
class SystemInformation;
class Uid;
class UserSettings;
class WideName;

class SystemSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static SystemSends& instance();

  // System GET INFO: asks a device for its system information.
  void sendGetSystemInfo(PortNumber port, const Uid& destination);
  // SystemInfo with the unit's own name and block list
  // (PaxonHandlerZor::ownBlock).
  void sendSystemInfo(PortNumber port, const Uid& destination);
  // SystemInfo from `source` with its `name` and `info`: the switch answers
  // for a server pod.
  void sendDeviceSystemInfo(PortNumber port, const Uid& destination, const Uid& source,
                            const WideName& name, const SystemInformation& info);

  // SystemLoginResponse with the user's name and the result
  // (SystemLoginResult).
  void sendLoginResponse(PortNumber port, const Uid& destination, const WideName& user,
                         uint32_t result);
  // SystemDiscovery ZOR RESPONSE with the unit's address and TCP port 9734.
  void replyDiscovery(PortNumber port, const Uid& destination);
  // The same with UDP port 9737, sent as one datagram (after the
  // configuration-ID tag) to `address` (first dotted number most
  // significant), UDP port 9737.
  void replyDiscoveryUdp(const Uid& destination, uint32_t address);
  // SystemResult DISMISS USER / DISMISS SERVER with `result`.
  void replyDismissUser(PortNumber port, const Uid& destination, bool result);
  void replyDismissServer(PortNumber port, const Uid& destination, bool result);
  // These three build and print their packet but send nothing for port 0:
  // SystemResult USER SETTINGS; SystemUserSettings RESPONSE; SystemInvalid.
  void replyUserSettingsResult(PortNumber port, const Uid& destination, bool result);
  void replyUserSettings(PortNumber port, const Uid& destination, const WideName& user,
                         const UserSettings& settings);
  void sendSystemInvalid(PortNumber port, const Uid& destination, uint32_t reason);
  // SystemForce for `server` to the station: modes SHARED, user "test",
  // administrator "admin", station "iKiv" and the preempt flag.
  void sendSystemForce(PortNumber port, const Uid& destination, const Uid& server, bool preempt);

 protected:
  ~SystemSends() = default;

 private:
  static void printAndSendUnlessPortZero(const Packet& packet, PortNumber port);
};
