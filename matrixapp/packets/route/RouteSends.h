// The sender facade's route operations (see PaxonHandlerZor). Each takes
// the port to send on, then the destination; operations that pass on a
// station's or a pod's packet take its source, the others send with the
// unit's own Uid.
//
// The facade sends through the installed transmitter. The route handler
// keeps its own RouteSends bound to the transmitter it was given, so its
// decisions can be checked in process.
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"

class Packet;
class RoutePath;
class Transmitter;
class Uid;

class RouteSends {
 public:
  // The sender facade seen as this family's operations. Code of a family
  // sends through these, so a change to another family's sends leaves it
  // alone.
  static RouteSends& instance();

  void sendRouteRequest(PortNumber port, const Uid& destination, const Uid& source, int32_t keymse,
                        int32_t video);
  void sendRouteInfo(PortNumber port, const Uid& destination, const Uid& source,
                     const RoutePath& path, int32_t keymse, int32_t video);
  void sendRouteRefuse(PortNumber port, const Uid& destination, int32_t keymse, int32_t reason,
                       const Uid& kiv, const Uid& cip);
  // Time 3.
  void sendRouteInfoPending(PortNumber port, const Uid& destination);
  void sendRouteUnlock(PortNumber port, const Uid& destination);
  void sendRouteRemove(PortNumber port, const Uid& destination, const Uid& kiv, const Uid& cip);
  // GRANTED PORT1 for input 1, else GRANTED PORT2. A destination of family
  // byte 0 is a fault of the caller: the packet is also printed under
  // switch 1.
  void sendRoutePodGranted(PortNumber port, const Uid& destination, const Uid& source, int input);
  void sendRoutePodMatingCall(PortNumber port, const Uid& destination, const Uid& source);
  void sendRoutePodNoActiveUser(PortNumber port, const Uid& destination, const Uid& source);
  void sendRouteAdd(PortNumber port, const Uid& destination, const Uid& source,
                    const RoutePath& path, int32_t keymse, int32_t video);
  // CipStatus in its query form with `action` (the route handler asks with
  // 1, GET).
  void sendCipStatus(PortNumber port, int32_t action);

 protected:
  // Sends through `transmitter`, which must outlive this object, or
  // through the installed one (at each send) when it is null.
  explicit RouteSends(Transmitter* transmitter = nullptr) : transmitter_(transmitter) {}
  ~RouteSends() = default;

 private:
  void send(const Packet& packet, PortNumber port) const;

  Transmitter* transmitter_;
};
