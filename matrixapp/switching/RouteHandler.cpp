#include "matrixapp/switching/RouteHandler.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/Capabilities.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/db/Link.h"
#include "matrixapp/packets/route/RouteCodes.h"
#include "matrixapp/switching/SwitchHandler.h"

namespace {

constexpr uint64_t kRouteStaleAfterMs = 9999;

const char* routeYesNo(bool yes) { return yes ? "Yes" : "No"; }

// Device types 0x1014 to 0x1017.
bool isDualPortPodUid(const Uid& cip) {
  const uint8_t type = cip.byte(7);
  return cip.family() == DeviceFamily::SERVER_POD && type >= 0x14 && type <= 0x17;
}

// A pod in its BIOS form (family 0x11) as its normal form; any other Uid
// as it is.
Uid normalPodForm(const Uid& cip) {
  if (cip.family() != DeviceFamily::SERVER_POD_ALT) return cip;
  Uid normal = cip;
  normal.setByte(Uid::kFamilyIndex, static_cast<uint8_t>(DeviceFamily::SERVER_POD));
  normal.setByte(7, static_cast<uint8_t>(0x10 | (cip.byte(7) & 0x07)));
  normal.validate();
  return normal;
}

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

}  // namespace

RouteHandler& RouteHandler::instance() {
  static RouteHandler* const handler = [] {
    auto* made = new RouteHandler(DynamicDB::instance(), SwitchHandler::instance(),
                                  EepromHandler::instance(), UnitClock::platform());
    made->start();
    return made;
  }();
  return *handler;
}

RouteHandler::RouteHandler(DynamicDB& db, SwitchHandler& crosspoint, EepromHandler& eeprom,
                           const UnitClock& clock, Transmitter* transmitter)
    : db_(db), crosspoint_(crosspoint), eeprom_(eeprom), clock_(clock), sends_(transmitter) {}

RouteHandler::~RouteHandler() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  completion_.notify_all();
  requestQueue_.shutdown();
  waitForRunToEnd();
}

// --- Queue and thread ------------------------------------------------------

void RouteHandler::queueRouteRequest(PortNumber port, const Uid& cip, const Uid& kiv,
                                     int32_t keymse, int32_t video) {
  if (isStopping()) return;
  auto request = std::make_unique<QueuedRouteRequest>(
      QueuedRouteRequest{cip, kiv, port, keymse, video, clock_.nowMs()});
  if (requestQueue_.tryPut(request)) return;
  // Two wait already: refused at once, the request in progress untouched.
  sends_.sendRouteRefuse(port, kiv, video, RouteRefuseReason::ZOR_BUSY, kiv, cip);
}

bool RouteHandler::isStopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

bool RouteHandler::isBusy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

void RouteHandler::run() {
  while (!isStopping()) {
    std::unique_ptr<QueuedRouteRequest> request = requestQueue_.get();
    // Requests still queued when the handler stops are freed unanswered.
    if (request && !isStopping()) serve(*request);
  }
}

void RouteHandler::serve(const QueuedRouteRequest& request) {
  const uint64_t age = clock_.nowMs() - request.arrivalMs;
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << "RouteHandler::run() - RouteRequest age: " << std::hex << age;
  if (age > kRouteStaleAfterMs) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "RouteHandler::run() - Discarding RouteRequest from Port:" << std::hex
             << request.port;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    processRouteRequest(request);
  }
  waitForCompletion(kRequestWindowMs - age);
}

void RouteHandler::waitForCompletion(uint64_t timeoutMs) {
  const uint64_t deadline = clock_.nowMs() + timeoutMs;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!busy_ || stopping_) return;
    const uint64_t now = clock_.nowMs();
    if (now >= deadline) break;
    completion_.wait_for(lock, clock_.realWait(deadline - now));
  }
  // Nobody answered in time: counted, and the next request may start.
  eeprom_.incrementCounter(EepromHandler::ROUTE_TIMEOUT_COUNTER);
  clearBusy();
}

void RouteHandler::setBusy(const QueuedRouteRequest& request, PortNumber lockedCipSidePort) {
  busy_ = true;
  requestingKivSidePort_ = request.port;
  lockedCipSidePort_ = lockedCipSidePort;
  requestKiv_ = request.kiv;
  requestCip_ = request.cip;
}

void RouteHandler::clearBusy() {
  busy_ = false;
  requestingKivSidePort_ = 0;
  lockedCipSidePort_ = 0;
  requestKiv_.invalidate();
  requestCip_.invalidate();
  refuseReasons_.clear();
  completion_.notify_all();
}

void RouteHandler::refuse(const QueuedRouteRequest& request, int32_t reason) {
  sends_.sendRouteRefuse(request.port, request.kiv, request.video, reason, request.kiv,
                         request.cip);
  clearBusy();
}

// --- Decision --------------------------------------------------------------

void RouteHandler::processRouteRequest(const QueuedRouteRequest& request) {
  zorCipSidePorts_.clear();
  currentZor_ = 0;
  const Uid& cip = request.cip;
  const bool direct = db_.isCipConnected(cip);
  if (direct && db_.isRemoteCip(cip)) {
    // A peer switch that already carries this pod is used again.
    zorCipSidePorts_ = db_.getAllZorCipSidePorts();
    while (currentZor_ < zorCipSidePorts_.size()) {
      const int port = zorCipSidePorts_[currentZor_];
      if (db_.isRemoteCipReachableVia(port, cip) && db_.getLinkUid(port) == cip) break;
      ++currentZor_;
    }
  }
  if (direct && currentZor_ == zorCipSidePorts_.size()) {
    routeDirect(request);
  } else if (cip.family() == DeviceFamily::SERVER_POD_ALT &&
             db_.isCipConnected(normalPodForm(cip))) {
    routeBiosCip(request);
  } else {
    routeViaZors(request);
  }
}

void RouteHandler::routeDirect(const QueuedRouteRequest& request) {
  const Uid& cip = request.cip;
  const PortNumber cipPort =
      isDualPortPodUid(cip) ? db_.getCipPortInUse(cip) : db_.getPortByUid(cip);
  int32_t reason = checkLinkState(request.kiv, cipPort, request.video, cip);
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
      setBusy(request, cipPort);
      sends_.sendRouteInfo(request.port, request.kiv, cip, path, request.keymse, request.video);
      return;
    }
    reason = RouteRefuseReason::ZOR_BUSY;
  }
  refuse(request, reason);
}

void RouteHandler::routeBiosCip(const QueuedRouteRequest& request) {
  const PortNumber cipPort = db_.getPortByUid(normalPodForm(request.cip));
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
  savedKeymse_ = request.keymse;
  savedVideo_ = request.video;
  int32_t reason = RouteRefuseReason::PATH_NOT_AVAILABLE;
  if (!forwardToZor(0, request, request.video, true, reason)) refuse(request, reason);
}

bool RouteHandler::forwardToZor(size_t first, const QueuedRouteRequest& request, int32_t video,
                                bool mustReach, int32_t& reason) {
  for (currentZor_ = first; currentZor_ < zorCipSidePorts_.size(); ++currentZor_) {
    const int port = zorCipSidePorts_[currentZor_];
    if (mustReach && !db_.isRemoteCipReachableVia(port, request.cip)) continue;
    reason = forwardOrRefuse(request.cip, request.kiv, video, port);
    if (reason == 0) {
      setBusy(request, port);
      sends_.sendRouteRequest(port, request.cip, request.kiv, savedKeymse_, savedVideo_);
      return true;
    }
  }
  return false;
}

int32_t RouteHandler::checkLinkState(const Uid& kiv, PortNumber cipPort, int32_t video,
                                     const Uid& cip) {
  const bool uses = db_.isKivUsingLink(kiv, cipPort);
  switch (db_.getLinkState(cipPort)) {
    case LinkState::USED:
      if (uses && db_.getLinkCount(cipPort) == 1) return 0;
      if (video == RouteMode::PRIVATE) return RouteRefuseReason::PRIVATE_REFUSED;
      if (video == RouteMode::BIOS) return RouteRefuseReason::BIOS_REFUSED;
      return 0;  // the link is shared
    case LinkState::PRIV:
    case LinkState::BIOS:
      if (!uses && db_.getLinkHolderUid(cipPort) == cip) return RouteRefuseReason::SHARED_REFUSED;
      return RouteRefuseReason::PATH_IS_BUSY;
    case LinkState::ERROR:
      return RouteRefuseReason::PATH_NOT_AVAILABLE;
    default:
      return 0;
  }
}

int32_t RouteHandler::forwardOrRefuse(const Uid& cip, const Uid& kiv, int32_t video,
                                      PortNumber zorPort) {
  if (!db_.isPortConnected(zorPort)) return RouteRefuseReason::UNSUPPORTED_MODE;
  if (!db_.isLinkInUse(zorPort)) return 0;
  const bool uses = db_.isKivUsingLink(kiv, zorPort);
  const bool onlyUser = db_.getLinkCount(zorPort) == 1;
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::forwardOrRefuse() - CipSide Link is used already";
    Diag() << "Is Kiv using Link already :" << routeYesNo(uses);
    Diag() << "Is Kiv the only user of the Link :" << routeYesNo(onlyUser);
  }
  if (onlyUser && uses) return 0;
  return sharedLinkRefusal(zorPort, cip, video);
}

int32_t RouteHandler::sharedLinkRefusal(PortNumber zorPort, const Uid& cip, int32_t video) {
  if (db_.getLinkUid(zorPort) != cip) return RouteRefuseReason::PATH_IS_BUSY;
  if (isPrivateOrBiosLink(zorPort)) return RouteRefuseReason::PATH_IS_BUSY;
  if (video == RouteMode::PRIVATE) return RouteRefuseReason::PRIVATE_REFUSED;
  if (video == RouteMode::BIOS) return RouteRefuseReason::BIOS_REFUSED;
  return 0;
}

bool RouteHandler::gotSwitchingCapabilities(PortNumber cipPort) {
  return (db_.getCapabilities(cipPort) & 0xFF & (CAP_MDM | CAP_DUAL_PORT)) != 0;
}

bool RouteHandler::isPrivateOrBiosLink(PortNumber port) {
  const int state = db_.getLinkState(port);
  return state == LinkState::PRIV || state == LinkState::BIOS;
}

// --- Answers ---------------------------------------------------------------

bool RouteHandler::answersRequest(const Uid& kiv, const Uid& cip) const {
  return kiv == requestKiv_ && normalPodForm(cip) == normalPodForm(requestCip_);
}

void RouteHandler::routeInfo(PortNumber port, const Uid& kiv, const Uid& cip, RoutePath path,
                             int32_t keymse, int32_t video) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (busy_ && port != lockedCipSidePort_) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "RouteHandler::routeInfo - from Port 0x" << std::hex << port
             << " but locked port is 0x" << lockedCipSidePort_ << ", dropped";
    return;
  }
  if (!busy_ || !answersRequest(kiv, cip)) {
    routeInfoWithoutRequest(port, kiv, cip);
    return;
  }
  const auto stationEnd = static_cast<uint8_t>(db_.getRemotePort(requestingKivSidePort_));
  if (path.push(static_cast<uint8_t>(requestingKivSidePort_), stationEnd)) {
    if (Debug::on(ROUTES))
      Diag() << "RouteHandler::routeInfo - sending routeInfo, locking port 0x" << std::hex
             << requestingKivSidePort_;
    sends_.sendRouteInfo(requestingKivSidePort_, kiv, cip, path, keymse, video);
    return;
  }
  if (Debug::on(ROUTES)) Diag() << "RouteHandler::routeInfo - route already filled";
  sends_.sendRouteRefuse(requestingKivSidePort_, kiv, video, RouteRefuseReason::PATH_IS_BUSY, kiv,
                         cip);
  sends_.sendRouteUnlock(port, kiv);
  clearBusy();
}

void RouteHandler::routeInfoWithoutRequest(PortNumber port, const Uid& kiv, const Uid& cip) {
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << "RouteHandler::routeInfo - no lockedKivSidePortNumber 0x" << std::hex << port
           << " Kiv " << kiv;
  // A pod attached here that answered too late is released again.
  if (db_.isCipConnected(cip)) sends_.sendRouteUnlock(db_.getPortByUid(cip), cip);
}

void RouteHandler::routeRefuse(PortNumber port, const Uid& kiv, const Uid& cip, int32_t keymse,
                               int32_t reason) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Debug::on(ROUTES)) {
    Diag() << "RouteHandler::routeRefuse - from Port 0x" << std::hex << port;
    Diag() << " For Kiv " << kiv << " and Cip " << cip;
  }
  if (!busy_ || port != lockedCipSidePort_ || !answersRequest(kiv, cip)) {
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "RouteHandler::routeRefuse - not for the request in progress, ignored from Port 0x"
             << std::hex << port;
    return;
  }
  refuseReasons_.push_back(reason);
  if (currentZor_ >= zorCipSidePorts_.size()) {
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "RouteHandler::routeRefuse - no currentZor ";
    if (reason != 0) passRefusalBack(kiv, cip, keymse, selectRefuseReason(refuseReasons_));
    return;
  }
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
  if (forwardToZor(currentZor_ + 1, request, keymse, false, lastAsked)) return;
  const int32_t chosen = selectRefuseReason(refuseReasons_);
  if (chosen != 0) passRefusalBack(kiv, cip, keymse, chosen);
}

void RouteHandler::passRefusalBack(const Uid& kiv, const Uid& cip, int32_t keymse, int32_t reason) {
  sends_.sendRouteRefuse(requestingKivSidePort_, kiv, keymse, reason, kiv, cip);
  clearBusy();
}

void RouteHandler::routeUnlock(PortNumber port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Debug::on(CRITICAL_ERRORS))
    Diag() << "RouteHandler::routeUnlock() - On 0x" << std::hex << port
           << " KivSide Requesting port 0x" << requestingKivSidePort_
           << " CipSide locked port is 0x" << lockedCipSidePort_;
  if (!busy_ || port != requestingKivSidePort_) return;
  if (lockedCipSidePort_ != 0) {
    const Uid locked = db_.getDeviceUid(lockedCipSidePort_);
    if (locked.isValid()) sends_.sendRouteUnlock(lockedCipSidePort_, locked);
  }
  clearBusy();
}

int32_t RouteHandler::selectRefuseReason(const std::vector<int32_t>& reasons) {
  int32_t chosen = 0;
  for (int32_t reason : reasons) {
    if (reason == 0) continue;
    if (reason == RouteRefuseReason::ZOR_BUSY) return reason;
    if (chosen == 0 || (reason != chosen && refusePriority(reason) > refusePriority(chosen)))
      chosen = reason;
  }
  return chosen;
}

// --- Requesting-pod table ----------------------------------------------------

void RouteHandler::setPortRequestingPod(PortNumber kivPort, const Uid& kiv) {
  std::lock_guard<std::mutex> lock(mutex_);
  portsRequestingPod_[kiv] = kivPort;
}

PortNumber RouteHandler::getPortRequestingPod(const Uid& kiv) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto entry = portsRequestingPod_.find(kiv);
  return entry == portsRequestingPod_.end() ? 0 : entry->second;
}

void RouteHandler::kivPortLost(PortNumber kivPort) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto entry = portsRequestingPod_.begin(); entry != portsRequestingPod_.end();) {
    entry = entry->second == kivPort ? portsRequestingPod_.erase(entry) : std::next(entry);
  }
}
