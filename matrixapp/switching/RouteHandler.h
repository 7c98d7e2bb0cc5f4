// Decides every station-to-server route request, one at a time, completes
// and removes routes, and hands a pod's keyboard and mouse from one station
// to another.
//
// A station's RouteRequest waits in a queue of two; the handler's thread
// takes the oldest, drops it when it waited 10 s, and otherwise decides from
// the device database: a pod attached here with switching capabilities (or
// in its BIOS form) gets the request, a pod without them is answered for
// with a RouteInfo, a pod behind peer switches is asked through the first
// peer that reaches it; anything else is refused. The request then stays in
// progress until the answers (routeInfo, routeRefuse, routeUnlock) or the
// station's confirmation (routeAdd) end it, or until 10 s after its arrival,
// which counts the route time-out counter in the EEPROM.
//
// An answer is taken only while a request is in progress, from the port
// the request was passed to, and for the request's own station and pod; a
// late answer finds no request (a RouteInfo gets an unlock back, a refusal
// is ignored). A RouteAdd completes only the request of its own station,
// pod and port; any other is answered with a RouteRemove and changes
// nothing. A route is switched in the crosspoint first and recorded in the
// device database after; a failed switch leaves the database matching what
// the input shows.
//
// Pods: the pod records (PodRecords) say which station's input holds each
// server pod's keyboard and mouse. A station asking for them is handed them
// by the switch (for a pod without switching capabilities, after the pod's
// CipReply says nobody is active on it) or by the pod or peer switch, whose
// RoutePod reply is passed on through the requesting-pod table.
//
// Threads: the dispatch thread queues, answers, completes and removes; the
// handler's own thread (start()) decides and waits; device discovery calls
// the clean-up operations (routeUnlock, kivPortLost, removeSavedPodData,
// clearPodUser, disconnectInputsSwitchedTo, disconnectInput) from its
// threads.
// queueRouteRequest never waits: with two requests waiting it refuses at
// once.
//
// Locks: mutex_ guards every member below it; every public operation takes
// it for its whole run (it is not recursive: the private operations expect
// it held). It is held while the handler calls the device database, the
// crosspoint (which takes the board locks, muxBoard1 then muxBoard2), the
// link status, the transmitter and the EEPROM; none of those calls back into
// the handler. Lock order: discovery's mutex, mutex_, muxBoard1, muxBoard2,
// then each service's own lock. The request queue has a lock of its own,
// never taken with mutex_ held.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "matrixapp/base/Mutex.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/Uid.h"
#include "matrixapp/packets/route/RouteActions.h"
#include "matrixapp/packets/route/RouteSends.h"
#include "matrixapp/switching/PodRecords.h"
#include "matrixapp/switching/QueuedRouteRequest.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/sync/SimpleThread.h"

class DynamicDB;
class EepromHandler;
class LinkStatus;
class SwitchHandler;
class Transmitter;
class UnitClock;

class RouteHandler : public SimpleThread, public RouteActions {
 public:
  static constexpr int32_t kQueueSize = 2;
  // A request is served within this much unit time of its arrival.
  static constexpr uint64_t kRequestWindowMs = 10000;

  // The handler start-up installed (main builds it, ZorApp::run starts its
  // thread); never destroyed.
  static RouteHandler& instance();
  static RouteHandler* install(RouteHandler* handler);

  // The services must outlive the handler; with no `transmitter` packets
  // go to the installed one. The thread runs from start() on.
  RouteHandler(DynamicDB& db, SwitchHandler& crosspoint, EepromHandler& eeprom,
               const UnitClock& clock, LinkStatus& links, Transmitter* transmitter = nullptr);
  // Stops the thread: wakes it out of the queue and the completion wait,
  // frees the requests still queued and waits for it to end.
  ~RouteHandler() override;

  void queueRouteRequest(PortNumber port, const Uid& cip, const Uid& kiv, int32_t keymse,
                         int32_t video) override;
  void routeInfo(PortNumber port, const Uid& kiv, const Uid& cip, RoutePath path, int32_t keymse,
                 int32_t video) override;
  void routeRefuse(PortNumber port, const Uid& kiv, const Uid& cip, int32_t keymse,
                   int32_t reason) override;
  void routeUnlock(PortNumber port) override;
  void routeAdd(PortNumber port, const Uid& cip, const Uid& kiv, RoutePath path, int32_t keymse,
                int32_t video) override;
  void routeRemove(PortNumber port, const Uid& kiv, const Uid& cip) override;
  void routePodRequest(PortNumber port, const Uid& cip, const Uid& kiv) override;
  void routePodReply(PortNumber port, const Uid& kiv, const Uid& cip, bool granted) override;
  void storeCipReply(PortNumber port, int32_t lock, int32_t active, int32_t mode,
                     int32_t count) override;

  // The reason a station is told among those collected for its request:
  // the first non-zero one, replaced only by one of strictly higher
  // priority (7 > 1 > 2 > 8 > 6 > 5 > 3 > any other); 0 when none is.
  static int32_t selectRefuseReason(const std::vector<int32_t>& reasons);

  bool isBusy() const;

  // The user port through which a station asked for a pod; 0 when none.
  void setPortRequestingPod(PortNumber kivPort, const Uid& kiv);
  PortNumber getPortRequestingPod(const Uid& kiv) const;
  // A copy of the pod record of `cipPort`; none when it has none.
  std::optional<PodInfo> findPodInfo(PortNumber cipPort) const;

  // Clean-up when devices go away.
  // The device on a station-side port is gone: its stations' entries in
  // the requesting-pod table go with it.
  void kivPortLost(PortNumber kivPort);
  // Forgets the pod record of a server port, or of the server port a user
  // port is switched to.
  void removeSavedPodData(PortNumber port);
  // Forgets `kiv` as holder and as waiting station in the pod record of
  // `cipPort`.
  void clearPodUser(PortNumber cipPort, const Uid& kiv);
  // Takes every input switched to `cipPort` off the crosspoint, with one
  // link user less on its port and the stations using its link forgotten.
  void disconnectInputsSwitchedTo(PortNumber cipPort);
  // Takes input `kivPort` off the crosspoint and forgets the stations
  // using its link, each with one link user less on the input and on the
  // server port it was switched to.
  void disconnectInput(PortNumber kivPort);

 private:
  // The handler's own operations on the route packets; built over the
  // transmitter it was given.
  class Sender : public RouteSends {
   public:
    explicit Sender(Transmitter* transmitter) : RouteSends(transmitter) {}
  };

  // A RouteAdd being completed (defined with the handler's code).
  struct Confirmation;

  void run() override;
  void serve(const QueuedRouteRequest& request);
  bool isStopping() const;

  // The steps of the public operations, under their lock.
  void processRouteRequest(const QueuedRouteRequest& request) REQUIRES(mutex_);
  void routeDirect(const QueuedRouteRequest& request) REQUIRES(mutex_);
  void routeBiosCip(const QueuedRouteRequest& request) REQUIRES(mutex_);
  void routeViaZors(const QueuedRouteRequest& request) REQUIRES(mutex_);
  int32_t checkLinkState(const Uid& kiv, PortNumber cipPort, int32_t video, const Uid& cip)
      REQUIRES(mutex_);
  int32_t forwardOrRefuse(const Uid& cip, const Uid& kiv, int32_t video, PortNumber zorPort)
      REQUIRES(mutex_);
  int32_t sharedLinkRefusal(PortNumber zorPort, const Uid& cip, int32_t video) REQUIRES(mutex_);
  bool gotSwitchingCapabilities(PortNumber cipPort) REQUIRES(mutex_);
  bool gotSwitchingCapabilities(const Uid& cip) REQUIRES(mutex_);
  bool isPrivateOrBiosLink(PortNumber port) REQUIRES(mutex_);
  bool isBiosLink(PortNumber port) REQUIRES(mutex_);
  // Passes `request` to the first peer switch from zorCipSidePorts_[first]
  // on that accepts it for `video` (and, with `mustReach`, is known to
  // reach the pod); currentZor_ is then its place. False when none took it;
  // `reason` is then that of the last one asked (unchanged when none was).
  bool forwardToZor(size_t first, const QueuedRouteRequest& request, int32_t video, bool mustReach,
                    int32_t& reason) REQUIRES(mutex_);
  void setBusy(const QueuedRouteRequest& request, PortNumber lockedCipSidePort) REQUIRES(mutex_);
  void clearBusy() REQUIRES(mutex_);
  void refuse(const QueuedRouteRequest& request, int32_t reason) REQUIRES(mutex_);
  bool answersRequest(const Uid& kiv, const Uid& cip) const REQUIRES(mutex_);
  void routeInfoWithoutRequest(PortNumber port, const Uid& kiv, const Uid& cip) REQUIRES(mutex_);
  void passRefusalBack(const Uid& kiv, const Uid& cip, int32_t keymse, int32_t reason)
      REQUIRES(mutex_);

  // Route completion.
  bool completesRequest(PortNumber port, const Uid& kiv, const Uid& cip) const REQUIRES(mutex_);
  void completeRoute(Confirmation& route) REQUIRES(mutex_);
  bool serverPortMatches(const Confirmation& route) REQUIRES(mutex_);
  void readCurrentRoute(Confirmation& route) REQUIRES(mutex_);
  void changePodOfSameServer(const Confirmation& route) REQUIRES(mutex_);
  // False when the crosspoint could not be changed (the sender was told).
  bool switchToNewServer(const Confirmation& route) REQUIRES(mutex_);
  void leaveOldServer(const Confirmation& route) REQUIRES(mutex_);
  void matchDatabaseToInput(const Confirmation& route) REQUIRES(mutex_);
  void recordLinkUse(const Confirmation& route, bool newUser) REQUIRES(mutex_);
  void setBothLinks(const Confirmation& route, int state, int users) REQUIRES(mutex_);
  void grantPod(PortNumber cipPort, PortNumber kivPort, const Uid& kiv, const Uid& cip)
      REQUIRES(mutex_);
  // A RouteRemove to the device on `port` for the station's route.
  void removeBack(PortNumber port, const Uid& kiv, const Uid& cip) REQUIRES(mutex_);

  // Route removal.
  void removeFromStationSide(PortNumber port, const Uid& kiv, const Uid& cip) REQUIRES(mutex_);
  void removeFromServerSide(PortNumber port, const Uid& kiv, const Uid& cip) REQUIRES(mutex_);
  bool usesLinkThrough(const Uid& kiv, PortNumber kivPort, PortNumber cipPort) REQUIRES(mutex_);
  void passRemovalOn(PortNumber cipPort, const Uid& kiv, const Uid& cip) REQUIRES(mutex_);

  // Pod handover.
  bool handlesPodItself(PortNumber cipPort, const Uid& cip) REQUIRES(mutex_);
  void askPodForActiveUser(PortNumber cipPort, PortNumber holderPort, PortNumber kivPort,
                           const Uid& cip, const Uid& kiv) REQUIRES(mutex_);
  // False when the crosspoint could not hand the pod over.
  bool handOver(PodInfo& info) REQUIRES(mutex_);
  PortNumber replyPortOf(PortNumber cipPort, const Uid& kiv, const Uid& cip, bool granted)
      REQUIRES(mutex_);
  void dumpPodInfo(const char* title) const REQUIRES(mutex_);

  void waitForCompletion(uint64_t timeoutMs) EXCLUDES(mutex_);

  DynamicDB& db_;
  SwitchHandler& crosspoint_;
  EepromHandler& eeprom_;
  const UnitClock& clock_;
  LinkStatus& links_;
  Sender sends_;
  ControllerQueueOf<QueuedRouteRequest> requestQueue_{kQueueSize};

  mutable Mutex mutex_;
  std::condition_variable completion_;  // a request ended, or stopping
  bool stopping_ GUARDED_BY(mutex_) = false;
  bool busy_ GUARDED_BY(mutex_) = false;
  // The request in progress.
  PortNumber requestingKivSidePort_ GUARDED_BY(mutex_) = 0;
  PortNumber lockedCipSidePort_ GUARDED_BY(mutex_) = 0;
  Uid requestKiv_ GUARDED_BY(mutex_);
  Uid requestCip_ GUARDED_BY(mutex_);
  // Modes of a request sent through peer switches, to move it on.
  int32_t savedKeymse_ GUARDED_BY(mutex_) = 0;
  int32_t savedVideo_ GUARDED_BY(mutex_) = 0;
  std::vector<int32_t> refuseReasons_ GUARDED_BY(mutex_);
  // Server-side ports to peer switches for the request; currentZor_ is the
  // one it was sent to, zorCipSidePorts_.size() when none.
  std::vector<int> zorCipSidePorts_ GUARDED_BY(mutex_);
  size_t currentZor_ GUARDED_BY(mutex_) = 0;
  PodRecords records_ GUARDED_BY(mutex_);
};
