/*
 * Decides, one request at a time, whether a station may reach a server, and carries the request
 * through to a switched crosspoint. The handler thread takes requests from a queue, forwards,
 * answers or refuses each fresh one and then waits until it is finished or its window ends.
 * Meanwhile routeInfo and routeRefuse bring answers from the server side, and routeAdd brings the
 * station's confirmation, which switches and records the route. Removal and pod handover need no
 * request in progress. mutex_ guards all this state, and the helpers behind these calls expect it
 * to be held.
 */
#include "matrixapp/switching/RouteHandler.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/Capabilities.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/switching/LinkStatus.h"
#include "matrixapp/switching/SwitchHandler.h"

namespace {

// Compared with "greater than", so a request that has waited exactly 9999 ms is still served.
constexpr uint64_t kRouteStaleAfterMs = 9999;
// CipStatus asks the pod with action GET whether a user is active on it.
constexpr int32_t kCipStatusGet = 1;
// The pod's first input: the one a switch grants.
constexpr int kGrantedInput = 1;

const char* routeYesNo(bool yes) { return yes ? "Yes" : "No"; }

// Device types 0x1014 to 0x1017.
bool isDualPortPodUid(const Uid& cip) {
  // Byte 7 is the low byte of the device type; the family has to match as well, since other
  // families may use the same low byte.
  const uint8_t type = cip.byte(7);
  return cip.family() == DeviceFamily::SERVER_POD && type >= 0x14 && type <= 0x17;
}

// Ranks the reasons for selectRefuseReason, higher winning: a busy path (3) is reported rather
// than an unavailable one (2). A reason not listed ranks 0, below all the listed ones.
int32_t refusePriority(int32_t reason) {
  switch (reason) {
    case RouteRefuseReason::ZOR_BUSY:
      return 7;
    case RouteRefuseReason::PRIVATE_REFUSED:
      return 6;
    case RouteRefuseReason::SHARED_REFUSED:
      return 5;
    case RouteRefuseReason::BIOS_REFUSED:
      return 4;
    case RouteRefuseReason::PATH_IS_BUSY:
      return 3;
    case RouteRefuseReason::PATH_NOT_AVAILABLE:
      return 2;
    case RouteRefuseReason::UNSUPPORTED_MODE:
      return 1;
    default:
      return 0;
  }
}

bool isSwitchingCapable(uint32_t capabilities) {
  // Either of the two bits is enough, and bits above the low eight are ignored.
  return (capabilities & 0xFF & (CAP_MDM | CAP_DUAL_PORT)) != 0;
}

}  // namespace

RouteHandler& RouteHandler::instance() { return Installed<RouteHandler>::getOrDie("RouteHandler"); }

RouteHandler* RouteHandler::install(RouteHandler* handler) {
  return Installed<RouteHandler>::exchange(handler);
}

RouteHandler::RouteHandler(DynamicDB& db, SwitchHandler& crosspoint, EepromHandler& eeprom,
                           const UnitClock& clock, LinkStatus& links, Transmitter* transmitter)
    : db_(db),
      crosspoint_(crosspoint),
      eeprom_(eeprom),
      clock_(clock),
      links_(links),
      sends_(transmitter) {}

// The order matters: stopping_ is set under the lock before the wake-up, so a thread in
// waitForCompletion sees it, then the queue lets go of a thread waiting for a request. The members
// may go once run has ended.
RouteHandler::~RouteHandler() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  completion_.notify_all();
  requestQueue_.shutdown();
  waitForRunToEnd();
}

// --- Queue and thread ------------------------------------------------------

void RouteHandler::queueRouteRequest(PortNumber port, const Uid& cip, const Uid& kiv,
                                     int32_t keymse, int32_t video) {
  // Once the handler stops, a new request is dropped without a refusal.
  if (isStopping()) return;
  auto request = std::make_unique<QueuedRouteRequest>(
      QueuedRouteRequest{cip, kiv, port, keymse, video, clock_.nowMs()});
  if (requestQueue_.tryPut(request)) return;
  // Two wait already: refused at once, the request in progress untouched.
  sends_.sendRouteRefuse(port, kiv, video, RouteRefuseReason::ZOR_BUSY, kiv, cip);
}

bool RouteHandler::isStopping() const {
  MutexLock lock(mutex_);
  return stopping_;
}

bool RouteHandler::isBusy() const {
  MutexLock lock(mutex_);
  return busy_;
}

void RouteHandler::run() {
  while (!isStopping()) {
    // Waits here for the next request. It can come back with none, for instance after the
    // shutdown, so the pointer is tested before use.
    std::unique_ptr<QueuedRouteRequest> request = requestQueue_.get();
    // Requests still queued when the handler stops are freed unanswered.
    if (request && !isStopping()) serve(*request);
  }
}

void RouteHandler::serve(const QueuedRouteRequest& request) {
  const uint64_t age = clock_.nowMs() - request.arrivalMs;
  DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::run() - RouteRequest age: " << std::hex << age;
  if (age > kRouteStaleAfterMs) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::run() - Discarding RouteRequest from Port:"
                             << std::hex << request.port;
    return;
  }
  {
    // The lock covers the decision alone. waitForCompletion takes it again itself, and the answers
    // that end the wait need it too.
    MutexLock lock(mutex_);
    processRouteRequest(request);
  }
  // Time spent in the queue counts against the request's window: one that waited 3000 ms has 3000
  // ms less to be answered in. The check above limits the age to 9999 here.
  waitForCompletion(kRequestWindowMs - age);
}

// Returns at once when the request was refused on the spot, since busy_ is false then. Otherwise
// it sleeps until clearBusy, the stop or the deadline, and tests the conditions again after each
// wake-up because a condition variable may wake early. The station gets no refusal on a timeout.
void RouteHandler::waitForCompletion(uint64_t timeoutMs) {
  const uint64_t deadline = clock_.nowMs() + timeoutMs;
  MutexLock lock(mutex_);
  for (;;) {
    if (!busy_ || stopping_) return;
    const uint64_t now = clock_.nowMs();
    if (now >= deadline) break;
    lock.waitFor(completion_, clock_.realWait(deadline - now));
  }
  // Nobody answered in time: counted, and the next request may start.
  eeprom_.incrementCounter(EepromHandler::ROUTE_TIMEOUT_COUNTER);
  clearBusy();
}

// Records whose answers count from now on. Callers set it and send the request while they hold
// mutex_, so no answer can be handled against a half-filled record.
void RouteHandler::setBusy(const QueuedRouteRequest& request, PortNumber lockedCipSidePort) {
  busy_ = true;
  requestingKivSidePort_ = request.port;
  lockedCipSidePort_ = lockedCipSidePort;
  requestKiv_ = request.kiv;
  requestCip_ = request.cip;
}

// Ends the request and wakes waitForCompletion, which lets the next one start. It is also reached
// without a request being set, from refuse. The list of peer switches stays as it is;
// processRouteRequest resets it.
void RouteHandler::clearBusy() {
  busy_ = false;
  requestingKivSidePort_ = 0;
  lockedCipSidePort_ = 0;
  requestKiv_.invalidate();
  requestCip_.invalidate();
  refuseReasons_.clear();
  completion_.notify_all();
}

// Refuses a request before anything was sent towards the server. The requested video mode goes
// back with the reason, so the station can tell what was turned down.
void RouteHandler::refuse(const QueuedRouteRequest& request, int32_t reason) {
  sends_.sendRouteRefuse(request.port, request.kiv, request.video, reason, request.kiv,
                         request.cip);
  clearBusy();
}

// --- Decision --------------------------------------------------------------

void RouteHandler::processRouteRequest(const QueuedRouteRequest& request) {
  // Both are reset for every request: an empty list with index 0 means that no peer switch is in
  // use, and routeRefuse relies on that to tell a direct request from a forwarded one.
  zorCipSidePorts_.clear();
  currentZor_ = 0;
  const Uid& cip = request.cip;
  const bool direct = db_.isCipConnected(cip);
  if (direct && db_.isRemoteCip(cip)) {
    // A peer switch that already carries this pod is used again.
    zorCipSidePorts_ = db_.getAllZorCipSidePorts();
    // Stops at the first peer whose link carries this very pod. A hit just keeps the request off
    // routeDirect; routeViaZors then makes its own search from the first peer on.
    while (currentZor_ < zorCipSidePorts_.size()) {
      const int port = zorCipSidePorts_[currentZor_];
      if (db_.isRemoteCipReachableVia(port, cip) && db_.getLinkUid(port) == cip) break;
      ++currentZor_;
    }
  }
  // Index equal to size means that no peer carries the pod. For a pod that is not remote the list
  // is still empty, so this holds as 0 == 0.
  if (direct && currentZor_ == zorCipSidePorts_.size()) {
    routeDirect(request);
  } else if (cip.family() == DeviceFamily::SERVER_POD_ALT &&
             db_.isCipConnected(cip.normalPodForm())) {
    routeBiosCip(request);
  } else {
    routeViaZors(request);
  }
}

// Ends in one of three ways: a pod with switching capabilities is asked, for any other pod the
// switch sends the RouteInfo itself, or the station is refused.
void RouteHandler::routeDirect(const QueuedRouteRequest& request) {
  const Uid& cip = request.cip;
  // A dual-port pod may be attached at two ports, so the port it is using counts rather than the
  // one its uid is found at.
  const PortNumber cipPort =
      isDualPortPodUid(cip) ? db_.getCipPortInUse(cip) : db_.getPortByUid(cip);
  int32_t reason = checkLinkState(request.kiv, cipPort, request.video, cip);
  // The request stays busy after the send; routeInfo or routeRefuse takes it further when the pod
  // answers.
  if (reason == 0 && gotSwitchingCapabilities(cipPort)) {
    setBusy(request, cipPort);
    sends_.sendRouteRequest(cipPort, cip, request.kiv, request.keymse, request.video);
    return;
  }
  if (reason == 0) {
    // The pod takes no part: the switch answers for it.
    const auto podEnd = static_cast<uint8_t>(db_.getRemotePort(cipPort));
    const auto stationEnd = static_cast<uint8_t>(db_.getRemotePort(request.port));
    if (podEnd != 0 && stationEnd != 0) {
      const RoutePath path(podEnd, static_cast<uint8_t>(cipPort),
                           static_cast<uint8_t>(request.port), stationEnd);
      // The station already has its answer here, yet the request stays busy until the station
      // confirms with a RouteAdd.
      setBusy(request, cipPort);
      sends_.sendRouteInfo(request.port, request.kiv, cip, path, request.keymse, request.video);
      return;
    }
    reason = RouteRefuseReason::ZOR_BUSY;
  }
  refuse(request, reason);
}

// The pod is attached under its normal form while the request names the alternative one. The port
// and its link are therefore looked up by the normal form, but the pod is sent the uid as
// requested.
void RouteHandler::routeBiosCip(const QueuedRouteRequest& request) {
  const PortNumber cipPort = db_.getPortByUid(request.cip.normalPodForm());
  const int32_t reason = checkLinkState(request.kiv, cipPort, request.video, request.cip);
  if (reason != 0) {
    refuse(request, reason);
    return;
  }
  setBusy(request, cipPort);
  sends_.sendRouteRequest(cipPort, request.cip, request.kiv, request.keymse, request.video);
}

void RouteHandler::routeViaZors(const QueuedRouteRequest& request) {
  zorCipSidePorts_ = db_.getAllZorCipSidePorts();
  if (zorCipSidePorts_.empty()) {
    refuse(request, RouteRefuseReason::PATH_NOT_AVAILABLE);
    return;
  }
  // Kept because a refusal from one peer may send the same request to the next, long after this
  // call has returned.
  savedKeymse_ = request.keymse;
  savedVideo_ = request.video;
  // Stands when no peer reaches the pod. If some do but their links refuse, the reason of the last
  // one tried replaces it.
  int32_t reason = RouteRefuseReason::PATH_NOT_AVAILABLE;
  if (!forwardToZor(0, request, request.video, true, reason)) refuse(request, reason);
}

// Offers the request to the peers from index `first` on and stops at the first whose link takes
// it. currentZor_ is left at that peer, so a later refusal can go on from the next one, or at the
// end of the list when none took it. `video` serves for the link check; the modes sent are the
// saved ones. `reason` is untouched if all peers were skipped.
bool RouteHandler::forwardToZor(size_t first, const QueuedRouteRequest& request, int32_t video,
                                bool mustReach, int32_t& reason) {
  for (currentZor_ = first; currentZor_ < zorCipSidePorts_.size(); ++currentZor_) {
    const int port = zorCipSidePorts_[currentZor_];
    if (mustReach && !db_.isRemoteCipReachableVia(port, request.cip)) continue;
    reason = forwardOrRefuse(request.cip, request.kiv, video, port);
    if (reason == 0) {
      // Makes this peer's port the locked one, so answers from a peer asked earlier no longer
      // match.
      setBusy(request, port);
      sends_.sendRouteRequest(port, request.cip, request.kiv, savedKeymse_, savedVideo_);
      return true;
    }
  }
  return false;
}

// Gives 0 when the server link can take the request, else the reason to refuse. With two stations
// on a USED link a PRIVATE request gets PRIVATE_REFUSED and a SHARED one gets 0.
int32_t RouteHandler::checkLinkState(const Uid& kiv, PortNumber cipPort, int32_t video,
                                     const Uid& cip) {
  const bool uses = db_.isKivUsingLink(kiv, cipPort);
  switch (db_.getLinkState(cipPort)) {
    case LinkState::USED:
      // The sole user of a link may ask for any mode, because nobody else is watching through it.
      if (uses && db_.getLinkCount(cipPort) == 1) return 0;
      if (video == RouteMode::PRIVATE) return RouteRefuseReason::PRIVATE_REFUSED;
      if (video == RouteMode::BIOS) return RouteRefuseReason::BIOS_REFUSED;
      return 0;  // the link is shared
    case LinkState::PRIV:
    case LinkState::BIOS:
      // SHARED_REFUSED tells a second station that the server it wants is held exclusively. Any
      // other case is a busy path, also when the asking station itself is on that link.
      if (!uses && db_.getLinkHolderUid(cipPort) == cip) return RouteRefuseReason::SHARED_REFUSED;
      return RouteRefuseReason::PATH_IS_BUSY;
    case LinkState::ERROR:
      return RouteRefuseReason::PATH_NOT_AVAILABLE;
    default:
      return 0;
  }
}

// The same question for a link to a peer switch, which can lead to different servers, so the
// server it carries at the moment counts too.
int32_t RouteHandler::forwardOrRefuse(const Uid& cip, const Uid& kiv, int32_t video,
                                      PortNumber zorPort) {
  // This reason has the lowest listed rank, so a refusal by another peer wins over it in
  // selectRefuseReason.
  if (!db_.isPortConnected(zorPort)) return RouteRefuseReason::UNSUPPORTED_MODE;
  if (!db_.isLinkInUse(zorPort)) return 0;
  const bool uses = db_.isKivUsingLink(kiv, zorPort);
  const bool onlyUser = db_.getLinkCount(zorPort) == 1;
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::forwardOrRefuse() - CipSide Link is used already";
    Diag() << "Is Kiv using Link already :" << routeYesNo(uses);
    Diag() << "Is Kiv the only user of the Link :" << routeYesNo(onlyUser);
  }
  // The station's old route is the one thing on this link and will give way to the new one, even
  // if it leads to another server.
  if (onlyUser && uses) return 0;
  return sharedLinkRefusal(zorPort, cip, video);
}

// A link in use can be shared just for the server it already carries, and just while nobody holds
// it exclusively. With that settled, a request for PRIVATE or BIOS fails because others are on the
// link, and the remaining modes may join.
int32_t RouteHandler::sharedLinkRefusal(PortNumber zorPort, const Uid& cip, int32_t video) {
  if (db_.getLinkUid(zorPort) != cip) return RouteRefuseReason::PATH_IS_BUSY;
  if (isPrivateOrBiosLink(zorPort)) return RouteRefuseReason::PATH_IS_BUSY;
  if (video == RouteMode::PRIVATE) return RouteRefuseReason::PRIVATE_REFUSED;
  if (video == RouteMode::BIOS) return RouteRefuseReason::BIOS_REFUSED;
  return 0;
}

bool RouteHandler::gotSwitchingCapabilities(PortNumber cipPort) {
  return isSwitchingCapable(db_.getCapabilities(cipPort));
}

bool RouteHandler::gotSwitchingCapabilities(const Uid& cip) {
  return isSwitchingCapable(db_.getCapabilitiesByUid(cip));
}

bool RouteHandler::isPrivateOrBiosLink(PortNumber port) {
  const int state = db_.getLinkState(port);
  return state == LinkState::PRIV || state == LinkState::BIOS;
}

bool RouteHandler::isBiosLink(PortNumber port) { return db_.getLinkState(port) == LinkState::BIOS; }

// --- Answers ---------------------------------------------------------------

bool RouteHandler::answersRequest(const Uid& kiv, const Uid& cip) const {
  // Compared in normal form, so a pod may answer a BIOS request under either of its uids. Callers
  // test busy_ first, as both uids are invalid between requests.
  return kiv == requestKiv_ && cip.normalPodForm() == requestCip_.normalPodForm();
}

void RouteHandler::routeInfo(PortNumber port, const Uid& kiv, const Uid& cip, RoutePath path,
                             int32_t keymse, int32_t video) {
  MutexLock lock(mutex_);
  // While a request is in progress, news from any other server port is dropped, without an unlock,
  // and the request goes on waiting.
  if (busy_ && port != lockedCipSidePort_) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeInfo - from Port 0x" << std::hex << port
                             << " but locked port is 0x" << lockedCipSidePort_ << ", dropped";
    return;
  }
  // The port fits but there is no request, or the station or server is another one: the request in
  // progress, if any, is left alone.
  if (!busy_ || !answersRequest(kiv, cip)) {
    routeInfoWithoutRequest(port, kiv, cip);
    return;
  }
  // Adds this switch's hop at the station's end: the user port the request came in on and the port
  // at the far end of its cable.
  const auto stationEnd = static_cast<uint8_t>(db_.getRemotePort(requestingKivSidePort_));
  if (path.push(static_cast<uint8_t>(requestingKivSidePort_), stationEnd)) {
    DIAG_IF(ROUTES) << "RouteHandler::routeInfo - sending routeInfo, locking port 0x" << std::hex
                    << requestingKivSidePort_;
    // The request stays busy after this. The path is only an offer, and the crosspoint changes
    // when the station confirms it with a RouteAdd.
    sends_.sendRouteInfo(requestingKivSidePort_, kiv, cip, path, keymse, video);
    return;
  }
  DIAG_IF(ROUTES) << "RouteHandler::routeInfo - route already filled";
  // The path has no room for another hop, so both ends are released: the station by a refusal, the
  // server side by an unlock.
  sends_.sendRouteRefuse(requestingKivSidePort_, kiv, video, RouteRefuseReason::PATH_IS_BUSY, kiv,
                         cip);
  sends_.sendRouteUnlock(port, kiv);
  clearBusy();
}

void RouteHandler::routeInfoWithoutRequest(PortNumber port, const Uid& kiv, const Uid& cip) {
  DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeInfo - no lockedKivSidePortNumber 0x" << std::hex
                           << port << " Kiv " << kiv;
  // A pod attached here that answered too late is released again.
  if (db_.isCipConnected(cip)) sends_.sendRouteUnlock(db_.getPortByUid(cip), cip);
}

void RouteHandler::routeRefuse(PortNumber port, const Uid& kiv, const Uid& cip, int32_t keymse,
                               int32_t reason) {
  MutexLock lock(mutex_);
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::routeRefuse - from Port 0x" << std::hex << port;
    Diag() << " For Kiv " << kiv << " and Cip " << cip;
  }
  // All three must fit. A late refusal from a peer that was asked before the current one fails the
  // port test and cannot end the request.
  if (!busy_ || port != lockedCipSidePort_ || !answersRequest(kiv, cip)) {
    DIAG_IF(CRITICAL_ERRORS)
        << "RouteHandler::routeRefuse - not for the request in progress, ignored from Port 0x"
        << std::hex << port;
    return;
  }
  // Collected across the peers asked so far, since the station gets a single reason in the end.
  // clearBusy empties the list.
  refuseReasons_.push_back(reason);
  // No peer switch is in use, so the request went straight to a pod and there is nobody else to
  // ask. A refusal with reason 0 ends nothing: the request stays until another answer or its
  // timeout.
  if (currentZor_ >= zorCipSidePorts_.size()) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeRefuse - no currentZor ";
    if (reason != 0) passRefusalBack(kiv, cip, keymse, selectRefuseReason(refuseReasons_));
    return;
  }
  // These three go straight back to the station without asking another peer. A busy or unavailable
  // path, in contrast, is a matter of the way taken, and the next peer may offer another.
  if (reason == RouteRefuseReason::PRIVATE_REFUSED || reason == RouteRefuseReason::SHARED_REFUSED ||
      reason == RouteRefuseReason::BIOS_REFUSED) {
    passRefusalBack(kiv, cip, keymse, reason);
    return;
  }
  // Moved on to the next peer switch; the refusal's mode decides whether
  // its link takes the request.
  const QueuedRouteRequest request{requestCip_,  requestKiv_, requestingKivSidePort_,
                                   savedKeymse_, savedVideo_, 0};
  int32_t lastAsked = 0;
  // Here peers that are not known to reach the pod are tried too. The reasons collected so far
  // survive, since setBusy does not clear them.
  if (forwardToZor(currentZor_ + 1, request, keymse, false, lastAsked)) return;
  // After PATH_NOT_AVAILABLE from one peer and PATH_IS_BUSY from the next, the station is told
  // PATH_IS_BUSY. If the peers gave nothing but 0, no refusal goes out and the request runs on to
  // its timeout.
  const int32_t chosen = selectRefuseReason(refuseReasons_);
  if (chosen != 0) passRefusalBack(kiv, cip, keymse, chosen);
}

// Sent before clearBusy, which sets the requesting port to 0.
void RouteHandler::passRefusalBack(const Uid& kiv, const Uid& cip, int32_t keymse, int32_t reason) {
  sends_.sendRouteRefuse(requestingKivSidePort_, kiv, keymse, reason, kiv, cip);
  clearBusy();
}

void RouteHandler::routeUnlock(PortNumber port) {
  MutexLock lock(mutex_);
  DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeUnlock() - On 0x" << std::hex << port
                           << " KivSide Requesting port 0x" << requestingKivSidePort_
                           << " CipSide locked port is 0x" << lockedCipSidePort_;
  // An unlock counts just from the port whose request is in progress; from elsewhere it must not
  // end another station's request.
  if (!busy_ || port != requestingKivSidePort_) return;
  if (lockedCipSidePort_ != 0) {
    // Addressed to the device on the locked port, which for a forwarded request is the peer switch
    // and not the pod. With no device there any more, nothing is sent.
    const Uid locked = db_.getDeviceUid(lockedCipSidePort_);
    if (locked.isValid()) sends_.sendRouteUnlock(lockedCipSidePort_, locked);
  }
  clearBusy();
}

// The reason with the highest rank wins and the first one stays on a tie; 0 comes back when the
// list holds no real reason. ZOR_BUSY has the top rank, so the search can end there.
int32_t RouteHandler::selectRefuseReason(const std::vector<int32_t>& reasons) {
  int32_t chosen = 0;
  for (int32_t reason : reasons) {
    if (reason == 0) continue;
    if (reason == RouteRefuseReason::ZOR_BUSY) return reason;
    // The test for 0 lets a reason of rank 0 be chosen when nothing better is in the list.
    if (chosen == 0 || (reason != chosen && refusePriority(reason) > refusePriority(chosen)))
      chosen = reason;
  }
  return chosen;
}

// --- Route completion ----------------------------------------------------------

struct RouteHandler::Confirmation {
  PortNumber port = 0;  // the RouteAdd came in here
  Uid cip;
  Uid kiv;
  RoutePath rest;  // the hops of the switches nearer the server
  int32_t keymse = 0;
  int32_t video = 0;
  // This switch's hops.
  PortNumber kivPort = 0;
  // The server port named by the path; 0 ends the completion without a switch.
  PortNumber cipPort = 0;
  // The route before.
  bool direct = false;  // the server is attached here
  // 0 when the user port was not switched to any server.
  PortNumber oldCipPort = 0;
  // The server carried by the old link, which differs from the device on that port when a peer
  // switch is attached there.
  Uid oldCip;
  bool heldPod = false;  // the station held the old server's pod
};

void RouteHandler::routeAdd(PortNumber port, const Uid& cip, const Uid& kiv, RoutePath path,
                            int32_t keymse, int32_t video) {
  MutexLock lock(mutex_);
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::routeAdd - processing with: incoming Port 0x" << std::hex << port
           << " from Kiv " << kiv << " for cip " << cip;
    Diag() << "\t\t\t Using Route" << path.toString();
    Diag() << "RouteHandler::routeAdd - Clearing Locked port 0x" << std::hex
           << requestingKivSidePort_;
  }
  // The route is taken back at the sender, which would otherwise keep a route this switch did not
  // make.
  if (!completesRequest(port, kiv, cip)) {
    // Another station's request in progress, or none: it stays as it is.
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeAdd - no request of Kiv " << kiv << " for Cip "
                             << cip << " in progress from Port 0x" << std::hex << port
                             << ", route removed";
    removeBack(port, kiv, cip);
    return;
  }
  Confirmation route;
  route.port = port;
  route.cip = cip;
  route.kiv = kiv;
  route.rest = path;
  route.keymse = keymse;
  route.video = video;
  // The request ends after this whatever came of it, so a route that could not be made does not
  // hold up the next station.
  completeRoute(route);
  clearBusy();
}

// The port test is for the station side, unlike routeInfo and routeRefuse, which must come from
// the locked server port.
bool RouteHandler::completesRequest(PortNumber port, const Uid& kiv, const Uid& cip) const {
  return busy_ && port == requestingKivSidePort_ && answersRequest(kiv, cip);
}

// Works in a fixed order: check the path, read the old route, change the crosspoint, record the
// link use, then pass the confirmation on. Each step may end it, so the records and the next
// device hear of a route only after the crosspoint has taken it.
void RouteHandler::completeRoute(Confirmation& route) {
  // Takes this switch's two ports out of the path; what remains in rest is what the next device is
  // sent.
  const RoutePath::OwnHops hops = route.rest.takeOwnHops();
  route.kivPort = hops.kivPort;
  route.cipPort = hops.cipPort;
  if (!serverPortMatches(route) || route.cipPort == 0) return;
  // Has to come before any change, since leaving the old server wipes the very records that are
  // read here.
  readCurrentRoute(route);
  bool newUser = true;
  if (route.oldCipPort == route.cipPort) {
    // On an unchanged server port the station may already be counted. After a switch to a new port
    // it has left its old links, so it counts as new.
    newUser = !db_.isKivUsingLink(route.kiv, route.cipPort);
    changePodOfSameServer(route);
  } else if (!switchToNewServer(route)) {
    return;
  }
  // The server is attached here and now has a viewer, so its port is polled until
  // removeFromStationSide finds the link without users.
  if (route.direct) links_.setKeepPolling(route.cipPort, true);
  // A device may have been unplugged since the request; then no link use is recorded and nothing
  // is passed on.
  if (!db_.isPortConnected(route.kivPort) || !db_.isPortConnected(route.cipPort)) return;
  // Comes before the capability check below, because links to pods that take no part in routes
  // have users too.
  recordLinkUse(route, newUser);
  // A pod without switching capabilities takes no part in its routes.
  if (route.direct && !gotSwitchingCapabilities(route.cipPort)) return;
  // Remembers the port the station came through, so a later pod reply for this station finds its
  // way back in replyPortOf.
  if (route.video != RouteMode::NONE) records_.setPortRequestingPod(route.port, route.kiv);
  sends_.sendRouteAdd(route.cipPort, route.cip, route.kiv, route.rest, route.keymse, route.video);
}

// A path that leads to another port than the one the pod is attached to
// is not switched (a dual-port pod may be reached on either of its ports).
bool RouteHandler::serverPortMatches(const Confirmation& route) {
  if (isDualPortPodUid(route.cip) || !db_.isCipConnected(route.cip)) return true;
  const PortNumber attached = db_.getPortByUid(route.cip);
  if (attached == route.cipPort) return true;
  Diag() << "RouteHandler::routeAdd() - cip/port mismatch in route add. RoutePort=" << route.cipPort
         << " CipPort=" << attached;
  removeBack(route.port, route.kiv, route.cip);
  // Releases the pod at the port where it really is, because the request may have locked it there.
  if (gotSwitchingCapabilities(attached)) sends_.sendRouteUnlock(attached, route.cip);
  return false;
}

void RouteHandler::readCurrentRoute(Confirmation& route) {
  route.direct = db_.isCipConnected(route.cip);
  route.oldCipPort = db_.getSwitchedCipPort(route.kivPort);
  route.oldCip = db_.getLinkUid(route.oldCipPort);
  const PortNumber holderPort = records_.getPodPort(route.oldCipPort);
  const Uid holder = records_.getPodUser(route.oldCipPort, route.oldCip);
  if (Debug::on(ROUTES)) {
    if (holderPort == 0) {
      Diag() << "RouteHandler::routeAdd - no pod info";
    } else {
      Diag() << "RouteHandler::routeAdd - for outport 0x" << std::hex << route.oldCipPort
             << " currently pod belongs to Kiv " << holder << " on InPort 0x" << std::hex
             << holderPort;
    }
  }
  // Port and station both have to match, since several stations can share one user port through a
  // peer switch.
  route.heldPod = holderPort == route.kivPort && holder == route.kiv;
}

// The station confirms a route to the server its input shows already: only
// the pod may change hands.
void RouteHandler::changePodOfSameServer(const Confirmation& route) {
  // A station that did not hold the pod gains nothing by confirming the same server again; it has
  // to ask with a pod request.
  if (!route.heldPod) return;
  switch (route.keymse) {
    case RouteMode::SHARED:
      // A pod attached here is granted again. For a server behind a peer switch the shared mode
      // drops through and gives the pod up on this input.
      if (route.direct) {
        grantPod(route.cipPort, route.kivPort, route.kiv, route.cip);
        break;
      }
      [[fallthrough]];
    case RouteMode::NONE:
      // The record of the holder goes only once the crosspoint has let the pod go, so the two do
      // not drift apart.
      if (crosspoint_.changePodStatus(route.kivPort, false))
        records_.clearSavedPodData(route.oldCipPort);
      break;
    case RouteMode::PRIVATE:
    case RouteMode::BIOS:
      grantPod(route.cipPort, route.kivPort, route.kiv, route.cip);
      break;
    default:
      break;
  }
}

bool RouteHandler::switchToNewServer(const Confirmation& route) {
  // Whether the input gets keyboard and mouse together with the video.
  bool withPod = false;
  switch (route.keymse) {
    case RouteMode::NONE:
      break;
    case RouteMode::SHARED:
      // Only the first station watching an attached pod gets it.
      if (db_.isCipPortSwitched(route.cipPort) || !route.direct) break;
      [[fallthrough]];
    case RouteMode::PRIVATE:
    case RouteMode::BIOS:
      // A pod with switching capabilities manages its own users, so the input starts without it
      // and the station asks for it later. Other pods are handed over with the switch itself.
      withPod = !gotSwitchingCapabilities(route.cipPort);
      break;
    default:
      // No crosspoint setting for it: the route is not made.
      removeBack(route.port, route.kiv, route.cip);
      return false;
  }
  // The second argument tells whether the input has an old route to take off first. On failure
  // that removal may have gone through already, which is why the input is read again below.
  if (!crosspoint_.swapSwitch(route.kivPort, route.oldCipPort != 0, route.cipPort, withPod)) {
    matchDatabaseToInput(route);
    removeBack(route.port, route.kiv, route.cip);
    return false;
  }
  // Must come before addSwitch: leaveOldServer removes the database entry of this user port and
  // would take the new one with it.
  if (route.oldCipPort != 0) leaveOldServer(route);
  db_.addSwitch(route.kivPort, route.cipPort);
  if (withPod) {
    DIAG_IF(ROUTES) << "RouteHandler::routeAdd - Cip has not gotSwitchingCapabilities "
                    << "so forwardPodGranted for newOutPort  0x" << std::hex << route.cipPort;
    // Sent after the switch succeeded, so the station is not told of a pod its input does not
    // have.
    grantPod(route.cipPort, route.kivPort, route.kiv, route.cip);
  }
  return true;
}

// The database forgets the station's route to the server it left; a switch
// that carried it is told.
void RouteHandler::leaveOldServer(const Confirmation& route) {
  const Uid oldDevice = db_.getDeviceUid(route.oldCipPort);
  // A pod attached here is not told. The message names the old server, since the peer may carry
  // routes to several.
  if (oldDevice.family() == DeviceFamily::SWITCH)
    sends_.sendRouteRemove(route.oldCipPort, oldDevice, route.kiv, route.oldCip);
  if (route.heldPod) records_.clearSavedPodData(route.oldCipPort);
  // One user less on both ends of the old route, matching the two increments made in
  // recordLinkUse.
  db_.decrementLinkCount(route.kivPort);
  db_.decrementLinkCount(route.oldCipPort);
  db_.removeKivUsingLink(route.kiv);
  db_.removeSwitch(route.kivPort);
}

// After a failed switch: an input that still shows its old route keeps its
// records; one that lost it (the remove went through) loses it in the
// database too, and anything else it shows is taken off.
void RouteHandler::matchDatabaseToInput(const Confirmation& route) {
  const SwitchStatus input = crosspoint_.getSwitchStatus(route.kivPort);
  DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeAdd - switching KivSide port 0x" << std::hex
                           << route.kivPort << " to CipSide port 0x" << route.cipPort
                           << " failed, input now shows 0x" << input.cipPort;
  // An input that cannot be read leaves the database as it is. The same holds for one that still
  // shows the old port, or still shows nothing when there was no old route.
  if (!input.ok || input.cipPort == route.oldCipPort) return;
  if (route.oldCipPort != 0) leaveOldServer(route);
  // The input shows neither its old server nor nothing, so it carries a route that no record
  // stands for.
  if (input.cipPort != 0) crosspoint_.removeSwitch(route.kivPort);
}

void RouteHandler::recordLinkUse(const Confirmation& route, bool newUser) {
  // Counting a station twice would keep the link in use after the station has gone, and
  // removeFromStationSide would not take the switch off.
  if (newUser) {
    db_.incrementLinkCount(route.kivPort);
    db_.incrementLinkCount(route.cipPort);
    db_.addKivUsingLink(route.kiv, route.kivPort, route.cipPort);
  }
  switch (route.video) {
    case RouteMode::PRIVATE:
      // An exclusive link has exactly one user, so the count is set to 1 outright instead of
      // relying on the increments above.
      setBothLinks(route, LinkState::PRIV, 1);
      break;
    case RouteMode::BIOS:
      setBothLinks(route, LinkState::BIOS, 1);
      break;
    case RouteMode::NONE:
    case RouteMode::SHARED:
      // Shared use leaves the counts alone; also a link that was private before becomes USED again
      // here.
      db_.setLinkState(route.kivPort, LinkState::USED);
      db_.setLinkState(route.cipPort, LinkState::USED);
      break;
    default:
      break;
  }
  // A link records the server its route carries.
  db_.setLinkUid(route.kivPort, route.cip);
  db_.setLinkUid(route.cipPort, route.cip);
}

void RouteHandler::setBothLinks(const Confirmation& route, int state, int users) {
  for (PortNumber port : {route.kivPort, route.cipPort}) {
    db_.setLinkState(port, state);
    db_.setLinkCount(port, users);
  }
}

// Records the new holder and tells the station, but does not touch the crosspoint: the input must
// have the pod already when this is called.
void RouteHandler::grantPod(PortNumber cipPort, PortNumber kivPort, const Uid& kiv,
                            const Uid& cip) {
  records_.recordPodUser(cipPort, kivPort, kiv, cip);
  sends_.sendRoutePodGranted(kivPort, kiv, cip, kGrantedInput);
}

void RouteHandler::removeBack(PortNumber port, const Uid& kiv, const Uid& cip) {
  // The sender can be the station itself or a peer switch in between, so the message goes to
  // whatever device is on the port.
  const Uid sender = db_.getDeviceUid(port);
  if (sender.isValid()) sends_.sendRouteRemove(port, sender, kiv, cip);
}

// --- Route removal -------------------------------------------------------------

void RouteHandler::routeRemove(PortNumber port, const Uid& kiv, const Uid& cip) {
  MutexLock lock(mutex_);
  DIAG_IF(ROUTES) << "RouteHandler::routeRemove - for port Ox" << std::hex << port
                  << "  cip uid: " << cip << "  kiv uid: " << kiv;
  // From the station side one station leaves the route; from the server side the server is gone
  // and all inputs showing it are cut off.
  if (db_.isKivSidePort(port)) {
    removeFromStationSide(port, kiv, cip);
  } else {
    removeFromServerSide(port, kiv, cip);
  }
}

// Takes one station off a route. The switch itself stays while other stations still come through
// the same input.
void RouteHandler::removeFromStationSide(PortNumber port, const Uid& kiv, const Uid& cip) {
  if (!db_.isKivPortSwitched(port)) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeRemove - request to remove a "
                             << "nonexistent switched route KivSide port Ox" << std::hex << port
                             << " Cip " << cip << " Kiv " << kiv;
    return;
  }
  // The server port and the BIOS state are read first, because the steps below change the links
  // they are taken from.
  const PortNumber cipPort = db_.getSwitchedCipPort(port);
  const bool bios = isBiosLink(cipPort);
  // Only a station on the route gives its place on the links back.
  const bool used = usesLinkThrough(kiv, port, cipPort);
  if (used) {
    // The second count is lowered only when the first was, and the station leaves the list only
    // when both were, so a failed step does not drop it from the records.
    if (db_.decrementLinkCount(port) && db_.decrementLinkCount(cipPort))
      db_.removeKivUsingLink(kiv);
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeRemove - Kiv " << kiv
                             << " does not use the link of port 0x" << std::hex << port
                             << ", users kept";
  }
  // A station that does not hold the pod leaves it with the one that does.
  if (records_.getPodPort(cipPort) == port && records_.getPodUser(cipPort, cip) == kiv) {
    records_.clearSavedPodData(cipPort);
    const SwitchStatus input = crosspoint_.getSwitchStatus(port);
    if (!input.ok) return;
    if (input.hasPod) crosspoint_.changePodStatus(port, false);
  }
  bool removed = true;  // other stations still share the input
  // With two stations on one input the first removal lowers the count to 1 and the switch stays;
  // the second brings it to 0 and takes it off.
  if (!db_.isLinkInUse(port)) {
    removed = crosspoint_.removeSwitch(port);
    // Polling stops just for a server attached here that has no viewer left on any input.
    if (db_.getDeviceUid(cipPort) == cip && db_.getLinkCount(cipPort) == 0)
      links_.setKeepPolling(cipPort, false);
  }
  // A removal from a station that was not on this route is not passed on, since the next device
  // could take it for another user's.
  if (removed && used) passRemovalOn(cipPort, kiv, cip);
  if (bios)
    DIAG_IF(DISCOVERY) << "RouteHandler::routeRemove - Bios Switch on CipSide Port 0x" << std::hex
                       << cipPort;
}

// Using the server link is not enough, because the station may have come in through another input.
// It must be listed on this input as well, or the wrong counts would be lowered.
bool RouteHandler::usesLinkThrough(const Uid& kiv, PortNumber kivPort, PortNumber cipPort) {
  if (!db_.isKivUsingLink(kiv, cipPort)) return false;
  for (const Uid& user : db_.getKivsUsingPort(kivPort)) {
    if (user == kiv) return true;
  }
  return false;
}

// Told further when the server side takes part in routes: a pod with
// switching capabilities, or a switch on the way to a pod elsewhere.
void RouteHandler::passRemovalOn(PortNumber cipPort, const Uid& kiv, const Uid& cip) {
  const Uid device = db_.getDeviceUid(cipPort);
  // A server that is not attached here has to lie behind another switch, so the removal goes on
  // even if the port's capabilities say nothing.
  const bool onward = !db_.isCipConnected(cip) || gotSwitchingCapabilities(cipPort) ||
                      device.family() == DeviceFamily::SWITCH;
  if (onward && device.isValid()) sends_.sendRouteRemove(cipPort, device, kiv, cip);
}

// Cuts off every input that shows this server port, whoever asked for the route, and tells the
// device on each.
void RouteHandler::removeFromServerSide(PortNumber port, const Uid& kiv, const Uid& cip) {
  if (!db_.isCipPortSwitched(port)) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routeRemove - request to remove a nonexistent "
                             << "switched route CipSide port Ox" << std::hex << port << " Cip "
                             << cip << "Kiv" << kiv;
    return;
  }
  records_.clearSavedPodData(port);
  for (PortNumber input : db_.getKivPortsSwitchedTo(port)) {
    // One user less on both links for each station dropped.
    const int dropped = db_.removeAllKivsUsingLink(input);
    // An input shared by two stations lowers both counts by two, as each station had been counted
    // on both links.
    for (int i = 0; i < dropped; ++i) {
      db_.decrementLinkCount(port);
      db_.decrementLinkCount(input);
    }
    crosspoint_.removeSwitch(input);
    const Uid device = db_.getDeviceUid(input);
    // The device stands in for the station as well: one message covers the whole input instead of
    // one for each station behind it.
    if (device.isValid()) sends_.sendRouteRemove(input, device, device, cip);
  }
}

// --- Pod handover ----------------------------------------------------------------

void RouteHandler::routePodRequest(PortNumber port, const Uid& cip, const Uid& kiv) {
  MutexLock lock(mutex_);
  const PortNumber cipPort = db_.getSwitchedCipPort(port);
  if (cipPort == 0) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::routePodRequest() - no switch exists for port 0x"
                             << std::hex << port << " for Kiv " << kiv << " for cip " << cip;
    return;
  }
  // The station's port is remembered before the message goes out, because the reply names the
  // station but not the port it asked through.
  if (!handlesPodItself(cipPort, cip)) {
    // The pod or the peer switch decides; its reply comes back through here.
    records_.setPortRequestingPod(port, kiv);
    sends_.sendRoutePodMatingCall(cipPort, cip, kiv);
    return;
  }
  for (PortNumber input : db_.getKivPortsSwitchedTo(cipPort)) {
    DIAG_IF(ROUTES) << "RouteHandler::routePodRequest - checking if port 0x" << std::hex << input
                    << " has the pod ";
    // The crosspoint is asked who has the pod, not the records, so a record left behind cannot
    // block the handover.
    const SwitchStatus status = crosspoint_.getSwitchStatus(input);
    if (status.ok && status.hasPod) {
      askPodForActiveUser(cipPort, input, port, cip, kiv);
      return;
    }
  }
  // No input has the pod, so nobody has to be asked and the station gets it at once.
  if (crosspoint_.changePodStatus(port, true)) grantPod(cipPort, port, kiv, cip);
}

bool RouteHandler::handlesPodItself(PortNumber cipPort, const Uid& cip) {
  // The pod itself must be attached, not a peer switch leading to it, and it must be unable to
  // decide for itself; the port must also be on at least one input.
  return db_.getDeviceUid(cipPort) == cip && !gotSwitchingCapabilities(cipPort) &&
         db_.isCipPortSwitched(cipPort);
}

// Another input holds the pod: the pod says whether a user is active on it
// before the pod changes hands (storeCipReply).
void RouteHandler::askPodForActiveUser(PortNumber cipPort, PortNumber holderPort,
                                       PortNumber kivPort, const Uid& cip, const Uid& kiv) {
  DIAG_IF(ROUTES) << "RouteHandler::routePodRequest - kivSidePort "
                  << "has the pod so checking cip";
  // Fills in the station that waits and the input that has the pod. The recorded holder, info.pod,
  // is left alone because handOver still has to tell that station.
  PodInfo& info = records_.podInfoOf(cipPort);
  info.inPort = kivPort;
  info.podPort = holderPort;
  info.cip = cip;
  info.kiv = kiv;
  // Allows the reply to act: storeCipReply ignores one that comes without this mark.
  info.cipStatusPending = true;
  sends_.sendCipStatus(cipPort, kCipStatusGet);
}

void RouteHandler::storeCipReply(PortNumber port, int32_t /*lock*/, int32_t active,
                                 int32_t /*mode*/, int32_t /*count*/) {
  MutexLock lock(mutex_);
  PodInfo* info = records_.findPodInfo(port);
  if (!info) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::storeCipReply - no saved pod info";
  } else if (!info->cipStatusPending) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::storeCipReply - no CipStatus pending on Port 0x"
                             << std::hex << port << ", ignored";
  } else if (active != 0) {
    // A user is active on the pod: the handover stays pending.
    DIAG_IF(ROUTES) << "RouteHandler::storeCipReply - pod used by " << info->pod << " on Port 0x"
                    << std::hex << info->podPort;
  } else if (db_.getSwitchedCipPort(info->inPort) != port) {
    DIAG_IF(CRITICAL_ERRORS) << "RouteHandler::storeCipReply - KivSide port 0x" << std::hex
                             << info->inPort << " is no longer switched to 0x" << port
                             << ", nothing handed over";
    info->cipStatusPending = false;
  } else {
    DIAG_IF(ROUTES) << "RouteHandler::storeCipReply - number of input ports switched to cip = "
                    << std::dec << db_.getKivPortsSwitchedTo(port).size();
    // The records name the new holder only after the crosspoint has changed. When that fails the
    // handover stays pending and the next reply tries again.
    if (handOver(*info)) {
      info->pod = info->kiv;
      info->podPort = info->inPort;
      info->cipStatusPending = false;
    }
  }
  dumpPodInfo("RouteHandler::storeCipReply Info now ");
}

// The waiting station's input gets the pod, from the holder's when that
// still has it; the stations are told only once the crosspoint changed.
bool RouteHandler::handOver(PodInfo& info) {
  if (info.podPort == 0) return false;
  const SwitchStatus holder = crosspoint_.getSwitchStatus(info.podPort);
  if (!holder.ok) return false;
  // The holder is read again because it may have lost the pod since the question went out. If port
  // 3 has the pod and port 5 waits, they swap; if port 3 has it no longer, port 5 is simply given
  // it.
  const bool swap = holder.hasPod && info.podPort != info.inPort;
  bool moved = true;
  if (swap) {
    DIAG_IF(ROUTES) << "RouteHandler::storeCipReply - swap pod from port 0x" << std::hex
                    << info.podPort << " to port 0x" << info.inPort;
    moved = crosspoint_.swapPod(info.podPort, info.inPort);
  } else if (holder.hasPod) {
    DIAG_IF(ROUTES) << "RouteHandler::storeCipReply - no need to swap port 0x" << std::hex
                    << info.podPort;
  } else {
    DIAG_IF(ROUTES) << "RouteHandler::storeCipReply - Giving pod to port 0x" << std::hex
                    << info.inPort;
    moved = crosspoint_.changePodStatus(info.inPort, true);
  }
  if (!moved) return false;
  sends_.sendRoutePodGranted(info.inPort, info.kiv, info.cip, kGrantedInput);
  // Goes out just when the pod really left another input and the station that held it is on
  // record.
  if (swap && info.pod.isValid()) sends_.sendRoutePodNoActiveUser(info.podPort, info.pod, info.cip);
  return true;
}

void RouteHandler::routePodReply(PortNumber port, const Uid& kiv, const Uid& cip, bool granted) {
  MutexLock lock(mutex_);
  // Gives 0 when no request of this station is on record, and the reply is dropped.
  const PortNumber kivPort = replyPortOf(port, kiv, cip, granted);
  // Only for a station whose input is switched to where the reply came from.
  if (kivPort == 0 || db_.getSwitchedCipPort(kivPort) != port) return;
  // Read now because grantPod below overwrites the holder, who still has to be told.
  const PortNumber holderPort = records_.getPodPort(port);
  const Uid holder = records_.getPodUser(port, cip);
  bool done = true;
  // A granted pod with a recorded holder is swapped between the inputs. In the other cases the
  // station's own input is simply given the pod or, when not granted, loses it.
  if (holderPort != 0 && granted) {
    if (holderPort != kivPort) {
      done = crosspoint_.swapPod(holderPort, kivPort);
    } else {
      DIAG_IF(ROUTES) << "RouteHandler::routePodReply - no need to swap port 0x" << std::hex
                      << holderPort;
    }
    // A station that already held the pod and is granted it again must not be told that it lost
    // it.
    if (done && !gotSwitchingCapabilities(cip) && holder != kiv && holder.isValid())
      sends_.sendRoutePodNoActiveUser(holderPort, holder, cip);
    DIAG_IF(ROUTES) << "RouteHandler::routePodReply - swapped pod port 0x" << std::hex << holderPort
                    << " to port 0x" << kivPort;
  } else {
    done = crosspoint_.changePodStatus(kivPort, granted);
  }
  if (!done) {
    DIAG_IF(CRITICAL_ERRORS)
        << "RouteHandler::routePodReply - can't continue exiting without forwarding "
        << "from port 0x" << std::hex << port << " Cip " << cip << " Kiv " << kiv;
    return;
  }
  // Reached once the crosspoint agrees with the reply, so the records and the message to the
  // station describe what the input really shows.
  if (granted) {
    grantPod(port, kivPort, kiv, cip);
  } else {
    records_.clearSavedPodData(port);
    sends_.sendRoutePodNoActiveUser(kivPort, kiv, cip);
  }
}

// The user port a pod reply for `kiv` goes back through: the one the
// station asked through, else its own when it is attached here.
PortNumber RouteHandler::replyPortOf(PortNumber cipPort, const Uid& kiv, const Uid& cip,
                                     bool granted) {
  const PortNumber direct = db_.getPortByUid(kiv);
  const PortNumber requesting = records_.getPortRequestingPod(kiv);
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::routePodReply() - from port 0x" << std::hex << cipPort << " Cip "
           << cip << " Kiv " << kiv << (granted ? " GRANTED " : " NOT GRANTED");
    Diag() << "Currently Pod belongs to Kiv " << records_.getPodUser(cipPort, cip)
           << " on inPort 0x" << std::hex << records_.getPodPort(cipPort);
    Diag() << "Kiv directly connected on port 0x" << std::hex << direct;
  }
  if (direct == 0 || direct == requesting) {
    if (direct != 0)
      DIAG_IF(ROUTES) << "No problem Kiv " << kiv << " connected directly on " << std::hex << direct
                      << " and "
                      << "getPortRequestingPod port is" << requesting;
    return requesting;
  }
  if (Debug::on(ROUTES)) {
    Diag() << "Kiv " << kiv << " connected directly on port " << std::hex << direct;
    Diag() << "Kiv remote port is 0x" << std::hex << db_.getRemotePort(direct);
    Diag() << "getPortRequestingPod port is" << std::hex << requesting;
    Diag() << "So use the RequestingPod port rather than the direct port";
  }
  return requesting;
}

void RouteHandler::dumpPodInfo(const char* title) const {
  if (!Debug::on(ROUTES)) return;
  Diag() << title;
  records_.dumpPodInfo();
}

// --- Pod records and clean-up ------------------------------------------------------

void RouteHandler::setPortRequestingPod(PortNumber kivPort, const Uid& kiv) {
  MutexLock lock(mutex_);
  records_.setPortRequestingPod(kivPort, kiv);
}

PortNumber RouteHandler::getPortRequestingPod(const Uid& kiv) const {
  MutexLock lock(mutex_);
  return records_.getPortRequestingPod(kiv);
}

std::optional<PodInfo> RouteHandler::findPodInfo(PortNumber cipPort) const {
  MutexLock lock(mutex_);
  const PodInfo* info = records_.findPodInfo(cipPort);
  // Hands out a copy, because the record itself may change as soon as the lock is released.
  return info ? std::optional<PodInfo>(*info) : std::nullopt;
}

void RouteHandler::kivPortLost(PortNumber kivPort) {
  MutexLock lock(mutex_);
  // Requests that came in through a lost port are forgotten, so a late pod reply is not sent to
  // whatever is plugged in there next.
  records_.dropRequestsThrough(kivPort);
}

void RouteHandler::removeSavedPodData(PortNumber port) {
  MutexLock lock(mutex_);
  // Records are kept by server port, so a user port is first translated to the server it shows.
  const PortNumber cipPort = db_.isKivSidePort(port) ? db_.getSwitchedCipPort(port) : port;
  records_.removePodInfo(cipPort);
  dumpPodInfo("RouteHandler::removeSavedPodData Info now ");
}

void RouteHandler::clearPodUser(PortNumber cipPort, const Uid& kiv) {
  MutexLock lock(mutex_);
  records_.clearPodUser(cipPort, kiv);
}

void RouteHandler::disconnectInputsSwitchedTo(PortNumber cipPort) {
  MutexLock lock(mutex_);
  for (PortNumber input : db_.getKivPortsSwitchedTo(cipPort)) {
    crosspoint_.removeSwitch(input);
    db_.decrementLinkCount(input);
    db_.removeAllKivsUsingLink(input);
  }
}

void RouteHandler::disconnectInput(PortNumber kivPort) {
  MutexLock lock(mutex_);
  // Read before the switch is removed, since the loop below still needs to know the server port to
  // lower its count.
  const PortNumber cipPort = db_.getSwitchedCipPort(kivPort);
  crosspoint_.removeSwitch(kivPort);
  // The call in the loop's first part runs once: with two stations dropped, both links lose two
  // users.
  for (int users = db_.removeAllKivsUsingLink(kivPort); users > 0; --users) {
    db_.decrementLinkCount(kivPort);
    db_.decrementLinkCount(cipPort);
  }
}
