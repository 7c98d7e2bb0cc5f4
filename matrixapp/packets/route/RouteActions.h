// What the route receive actions ask of the route handler, which lives in
// a higher layer and installs itself here at start-up. The Uids are the
// packets' own: a station's (kiv) and a server pod's (cip).
//
// Called on the dispatch thread. The route handler decides, switches the
// crosspoint and answers through the sender facade; nothing is returned.
#pragma once

#include <cstdint>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/route/RoutePath.h"

class RouteActions {
 public:
  virtual ~RouteActions() = default;

  // The one installed; null (with a line under switch 1 naming `who`, the
  // receive action that would have called it) when none is.
  static RouteActions* handler(const char* who);
  // Installs `actions` (null uninstalls) and returns the one before; it
  // stays the caller's and must outlive every use.
  static RouteActions* install(RouteActions* actions);

  // A station on `port` asks for a route to `cip`.
  virtual void queueRouteRequest(PortNumber port, const Uid& cip, const Uid& kiv, int32_t keymse,
                                 int32_t video) = 0;
  // Route information for a request, from the pod or a switch on `port`.
  virtual void routeInfo(PortNumber port, const Uid& kiv, const Uid& cip, RoutePath path,
                         int32_t keymse, int32_t video) = 0;
  // A refusal for a request, from the pod or a switch on `port`.
  virtual void routeRefuse(PortNumber port, const Uid& kiv, const Uid& cip, int32_t keymse,
                           int32_t reason) = 0;
  // The station on `port` gives its request up.
  virtual void routeUnlock(PortNumber port) = 0;

  // The station on `port` (or the switch above it) confirms its route.
  virtual void routeAdd(PortNumber port, const Uid& cip, const Uid& kiv, RoutePath path,
                        int32_t keymse, int32_t video) = 0;
  // A route is taken down, from the station side or from the server side.
  virtual void routeRemove(PortNumber port, const Uid& kiv, const Uid& cip) = 0;
  // The station on `port` asks for the keyboard and mouse of `cip`.
  virtual void routePodRequest(PortNumber port, const Uid& cip, const Uid& kiv) = 0;
  // The pod or a switch on server port `port` answers a station's request
  // for the pod.
  virtual void routePodReply(PortNumber port, const Uid& kiv, const Uid& cip, bool granted) = 0;
  // The pod on `port` says whether a user is active on it.
  virtual void storeCipReply(PortNumber port, int32_t lock, int32_t active, int32_t mode,
                             int32_t count) = 0;
};
