/*
 * Turns update packets into runs of KivUpdate objects, one for each user-station port, held at
 * index port - 1 with targets_ beside them. A single request claims the mode in startUpdate(),
 * clears the marked ports, registers its station with initMonitoring() and starts it through
 * update(); a list request makes the same claim and hands its stations on. The claim, the marks
 * and the targets are written under updateLock(), which must be free when a method that takes it
 * is called.
 */
#include "matrixapp/update/KivUpdateHandler.h"

#include <algorithm>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/UpdateCodes.h"

namespace kiv_update_handler {

constexpr int32_t kMaxUpdaters = 64;
constexpr int32_t kComplete = 100;

void traceUpgrade(const char* line) { DIAG_IF(UPGRADES) << line; }

}  // namespace kiv_update_handler

KivUpdateHandler::KivUpdateHandler(int32_t kivSidePorts, PortEvents& discovery,
                                   UpdateModule& module, UploadFolder folder,
                                   const UnitClock& clock)
    : gate_(clock) {
  // A negative port count becomes 0 and one of 70 becomes 64. With 0 no updates are created and
  // indexOf() answers -1 for every device.
  const int32_t count = std::min(std::max(kivSidePorts, 0), kiv_update_handler::kMaxUpdaters);
  // Copied into each update, but gate, module and discovery stay references, so all stations meet
  // at the same gate_.
  const KivUpdate::Context context{gate_, module, discovery, KivUpdateFiles(std::move(folder)),
                                   count};
  for (int32_t index = 0; index < count; ++index) {
    updates_.push_back(std::make_unique<KivUpdate>(context));
    updates_.back()->setProgressListener(&listener());
  }
  targets_.resize(static_cast<size_t>(count));
  DIAG_IF(UPGRADES) << "KivUpdateHandler::KivUpdateHandler CREATED for ports:" << std::hex << count;
}

KivUpdateHandler::~KivUpdateHandler() {
  // The list thread runs updates inline on these objects, so it ends first; clear() then waits for
  // each station's own run while gate_ still exists.
  sequentialUpdateThread().join();
  updates_.clear();
  kiv_update_handler::traceUpgrade(
      "KivUpdateHandler::KivUpdateHandler DESTROYED. KIV updates ENDED.");
}

bool KivUpdateHandler::handle(const Packet& packet) {
  kiv_update_handler::traceUpgrade("KivUpdateHandler::handle Handling an KIV Update Packet.");
  if (const auto* single = dynamic_cast<const SoftwareUpgrade*>(&packet)) {
    kiv_update_handler::traceUpgrade("KivUpdateHandler::handle CMD_SOFTWARE_UPGRADE going to KIV.");
    return handleSingleUpdate(*single);
  }
  if (const auto* status = dynamic_cast<const SoftwareUpdateStatus*>(&packet)) {
    handleStatusRequest(*status);
    return true;
  }
  if (const auto* list = dynamic_cast<const SoftwareUpdateMultipleNet*>(&packet))
    return handleMultipleUpdate(*list);
  Diag() << "KivUpdateHandler::handle: unsupported message type";
  return false;
}

bool KivUpdateHandler::isUpdateComplete() {
  return listener().getProgress() == kiv_update_handler::kComplete;
}

// Port 1 gives index 0. With 16 updates, port 17 gives index 16 and is turned into -1, as is a
// port below 1.
int32_t KivUpdateHandler::indexOf(const Uid& device) const {
  const int32_t index = DynamicDB::instance().getPortByUid(device) - 1;
  return index >= 0 && index < static_cast<int32_t>(updates_.size()) ? index : -1;
}

bool KivUpdateHandler::startUpdate(UpdateMode mode) {
  // Test and claim share one lock, so two requests at once cannot both get true. The listener and
  // the gate are reset only after a successful claim, so a refused request leaves the running
  // update's progress alone.
  std::lock_guard<std::mutex> hold(updateLock());
  if (UpdateHandlerBase::mode() != UpdateMode::NONE) return false;
  setMode(mode);
  listener().reset();
  gate_.reset();
  return true;
}

bool KivUpdateHandler::handleSingleUpdate(const SoftwareUpgrade& request) {
  const Uid& target = request.target();
  if (target.family() != DeviceFamily::USER_STATION) {
    DIAG_IF(CRITICAL_ERRORS)
        << "KivUpdateHandler::handleSingleUpdate Received Packet BUT NOT FOR ME. DUMPING.";
    return false;
  }
  // The update under way is another request's: it goes on untouched.
  if (!startUpdate(UpdateMode::SINGLE)) {
    refuseSingle(request, target);
    return true;
  }
  {
    // In a scope of its own, because initMonitoring() below takes the same non-recursive lock.
    std::lock_guard<std::mutex> hold(updateLock());
    clearPorts();
  }
  // The mode is claimed by now, so a target without a station here has to end the update before
  // the refusal goes out.
  if (!initMonitoring(target)) {
    finishUpdate();
    refuseSingle(request, target);
    return true;
  }
  setCurrentDevice(target);
  // The return value can be dropped: on a refusal update() ends the handler's update and sends the
  // reply itself.
  static_cast<void>(update(target, request.source(), request.port(), true));
  return true;
}

void KivUpdateHandler::refuseSingle(const UidPacket& request, const Uid& target) {
  PaxonHandlerZor::instance().replySoftwareUpgradeEnded(request.port(), request.source(), target,
                                                        SoftwareUpdatePurpose::UNKNOWN_ERROR);
}

bool KivUpdateHandler::handleMultipleUpdate(const SoftwareUpdateMultipleNet& request) {
  switch (request.purpose()) {
    case SoftwareUpdatePurpose::START_UPGRADE:
      handleStartUpgrade(request);
      return true;
    case SoftwareUpdatePurpose::CANCEL_REQUEST:
      handleCancelRequest(request);
      return true;
    case SoftwareUpdatePurpose::GET_RESULTS:
      handleGetResults(request);
      return true;
    default:
      return false;
  }
}

void KivUpdateHandler::handleStartUpgrade(const SoftwareUpdateMultipleNet& request) {
  const bool parallel = request.parallel();
  // The update under way is another request's: it goes on untouched.
  if (!startUpdate(parallel ? UpdateMode::PARALLEL : UpdateMode::SEQUENTIAL)) {
    PaxonHandlerZor::instance().replyUpgradeBusy(request.port(), request.source());
    return;
  }
  // Sent after the claim and before any station starts; a station that fails later shows in the
  // results, not here.
  PaxonHandlerZor::instance().replyUpgradeStarted(request.port(), request.source());
  {
    std::lock_guard<std::mutex> hold(updateLock());
    clearPorts();
  }
  if (parallel) {
    startParallelUpdate(request);
  } else {
    sequentialUpdateThread().handle(request);
  }
}

void KivUpdateHandler::handleGetResults(const SoftwareUpdateMultipleNet& request) {
  const auto stationAt = [this](int32_t index) -> MarkedDevice {
    const KivUpdate& station = *updates_[static_cast<size_t>(index)];
    return {&station, targets_[static_cast<size_t>(index)], station.result()};
  };
  UpdateHandlerBase::handleGetResults(request, stationAt);
}

void KivUpdateHandler::handleStatusRequest(const UidPacket& request) {
  Status now = status();
  // A finished update is first reported as 99. Were kHeldBackCompletions 2, three requests at 100
  // would be answered 99, 99 and 100, and the count would start over.
  if (now.percentage == kiv_update_handler::kComplete) {
    if (statusRequests_ >= kHeldBackCompletions) {
      statusRequests_ = 0;
      now.port = 0;
    } else {
      ++statusRequests_;
      now.percentage = kiv_update_handler::kComplete - 1;
    }
  }
  replyStatus(request, now);
}

bool KivUpdateHandler::initMonitoring(const Uid& device) {
  const int32_t index = indexOf(device);
  if (index < 0) return false;
  // Outside the lock: registering reports the starting percentage.
  updates_[static_cast<size_t>(index)]->initMonitoring(device);
  std::lock_guard<std::mutex> hold(updateLock());
  targets_[static_cast<size_t>(index)] = device;
  markPort(index);
  return true;
}

void KivUpdateHandler::setCurrentDevice(const Uid& device) {
  const PortNumber port = DynamicDB::instance().getPortByUid(device);
  const int32_t index = indexOf(device);
  setCurrent(port, index < 0 ? nullptr : updates_[static_cast<size_t>(index)].get());
}

bool KivUpdateHandler::update(const Uid& target, const Uid& requester, PortNumber replyPort,
                              bool ownThread) {
  bool single = false;
  {
    std::lock_guard<std::mutex> hold(updateLock());
    // Kept for the reply below, which goes out after finishUpdate() and must not depend on the
    // mode at that point.
    single = mode() == UpdateMode::SINGLE;
  }
  const int32_t index = indexOf(target);
  int32_t refusal = SoftwareUpdatePurpose::UNKNOWN_ERROR;
  if (index >= 0) {
    KivUpdate& station = *updates_[static_cast<size_t>(index)];
    // Set before the start: an inline run ends, and decides about its reply, before update()
    // returns.
    station.setSingleMode(single);
    if (station.update(target, requester, replyPort, ownThread)) return true;
    // Station files that do not go together are the one refusal with a
    // result of its own.
    if (station.result() == SoftwareUpdatePurpose::INVALID_UPDATE_FILE) refusal = station.result();
  }
  finishUpdate();
  if (single)
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(replyPort, requester, target, refusal);
  return false;
}

void KivUpdateHandler::cancel(const Uid& device) {
  // A device outside the handled ports is passed over silently.
  const int32_t index = indexOf(device);
  if (index >= 0) updates_[static_cast<size_t>(index)]->cancel(device);
}
