/*
 * Routes the packets of a pod update and decides when one may begin. A start request claims the
 * shared update mode, drops the marks of the update before, unpacks the archive and marks the
 * pods, in that order, before a transfer starts; a start that fails after the claim goes through
 * finishUpdate(). Sector requests and rejection reports find their CipUpdate by the packet's port,
 * while start and cancel requests look the port up by the pod's Uid. The list of updaters is
 * filled in the constructor and emptied in the destructor, so looking one up takes no lock.
 */
#include "matrixapp/update/CipUpdateHandler.h"

#include <algorithm>
#include <iomanip>
#include <utility>

#include "matrixapp/base/Debug.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/CipPodFiles.h"
#include "matrixapp/update/UpdateArchive.h"

namespace cip_update_handler {
namespace {

constexpr int32_t kMaxPorts = 64;

void trace(uint32_t debugSwitch, const char* line) { DIAG_IF(debugSwitch) << line; }

bool isPod(const Uid& uid) { return uid.family() == DeviceFamily::SERVER_POD; }

// Data byte `at` of a transfer block, 0 when it was not received.
int32_t dataByte(const std::vector<uint8_t>& data, size_t at) {
  // A block cut short reads as zeros: with two bytes received, the sector number in bytes 2 and 3
  // comes out as 0.
  return at < data.size() ? data[at] : 0;
}

}  // namespace
}  // namespace cip_update_handler

CipUpdateHandler::CipUpdateHandler(int32_t cipPorts, CipUpdateServices& services,
                                   const UnitClock& clock, CipUpdate::Timing timing,
                                   UploadFolder folder)
    : folder_(std::move(folder)) {
  // A negative count gives no updaters, and 100 gives 64; a port beyond the last updater is then
  // treated like a device that was not found.
  const int32_t count = std::clamp(cipPorts, 0, cip_update_handler::kMaxPorts);
  for (int32_t index = 0; index < count; ++index) {
    // The parameter was moved into folder_ in the initializer list, so the updaters must be built
    // from the member.
    updates_.push_back(std::make_unique<CipUpdate>(index, services, clock, timing, folder_));
    updates_.back()->setProgressListener(&listener());
  }
  DIAG_IF(UPGRADES) << "CipUpdateHandler::CipUpdateHandler CREATED for ports:" << std::hex << count;
}

CipUpdateHandler::~CipUpdateHandler() {
  // All waits are ended first, so the list thread can be joined without sitting out its time-outs.
  // That thread works on the updaters and has to be gone before they are destroyed; each updater
  // then waits for its own thread.
  for (auto& update : updates_) update->stop();
  sequentialUpdateThread().join();
  // Done here because notFound_ is declared after updates_ and would otherwise be destroyed while
  // update threads may still run.
  updates_.clear();
  cip_update_handler::trace(UPGRADES,
                            "CipUpdateHandler::CipUpdateHandler DESTROYED. CIP updates ENDED.");
}

bool CipUpdateHandler::handle(const Packet& packet) {
  cip_update_handler::trace(UPGRADES, "CipUpdateHandler::handle Handling a CIP Update Packet.");
  if (const auto* status = dynamic_cast<const SoftwareUpdateStatus*>(&packet))
    return handleStatusRequest(*status);
  if (const auto* transfer = dynamic_cast<const TransferSend*>(&packet))
    return requestSector(*transfer);
  if (const auto* single = dynamic_cast<const SoftwareUpgrade*>(&packet)) {
    // The same packet type is a start request from the management side and a rejection report from
    // a pod; the source tells them apart. A pod's packet therefore can't start an update, even
    // when its port has no updater.
    const bool fromPod = cip_update_handler::isPod(single->source());
    const bool taken = fromPod && notifyPodResult(*single);
    cip_update_handler::trace(UPGRADES,
                              "CipUpdateHandler::handle CMD_SOFTWARE_UPGRADE going to CIP.");
    return fromPod ? taken : handleSingleUpdate(*single);
  }
  if (const auto* list = dynamic_cast<const SoftwareUpdateMultipleNet*>(&packet))
    return handleMultipleUpdate(*list);
  Diag() << "CipUpdateHandler::handle: unsupported message type";
  return false;
}

bool CipUpdateHandler::isUpdateComplete() { return listener().getProgress() == 100; }

CipUpdate* CipUpdateHandler::updaterOnPort(PortNumber port) const {
  // Port 128 gives -1 and port 129 gives 0; the signed 64-bit subtraction keeps a low port from
  // wrapping into a valid index.
  const int64_t index = int64_t{port} - kFirstServerPort;
  if (index < 0 || index >= static_cast<int64_t>(updates_.size())) return nullptr;
  return updates_[static_cast<size_t>(index)].get();
}

CipUpdate* CipUpdateHandler::updaterOf(const Uid& device) const {
  return updaterOnPort(DynamicDB::instance().getPortByUid(device));
}

bool CipUpdateHandler::initMonitoring(const Uid& device) {
  CipUpdate* updater = updaterOf(device);
  if (!updater) {
    std::lock_guard<std::mutex> hold(updateLock());
    notFound_.push_back(device);
    return false;
  }
  // Called before updateLock() is taken: an updater holds its progress lock while it tells the
  // listener, which may take the update lock, so the opposite nesting could deadlock.
  updater->initMonitoring(device);
  std::lock_guard<std::mutex> hold(updateLock());
  markPort(updater->port() - kFirstServerPort);
  return true;
}

void CipUpdateHandler::setCurrentDevice(const Uid& device) {
  const PortNumber port = DynamicDB::instance().getPortByUid(device);
  setCurrent(port, updaterOnPort(port));
}

bool CipUpdateHandler::update(const Uid& target, const Uid& requester, PortNumber replyPort,
                              bool ownThread) {
  bool single = false;
  {
    std::lock_guard<std::mutex> hold(updateLock());
    // Read once, so the updater and the failure path below agree on who answers: in single mode
    // the requester gets a reply, in a list the outcome waits for GET_RESULTS.
    single = mode() == UpdateMode::SINGLE;
  }
  if (CipUpdate* updater = updaterOf(target)) {
    if (updater->update(target, requester, replyPort, ownThread, single)) return true;
  }
  // Reached when the pod has no updater or its updater refused the start. It ends the whole
  // update, also when the pod is one of a list.
  finishUpdate();
  if (single)
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(replyPort, requester, target,
                                                          SoftwareUpdatePurpose::CIP_UPDATE_FAILED);
  return false;
}

void CipUpdateHandler::cancel(const Uid& device) {
  if (CipUpdate* updater = updaterOf(device)) updater->cancel(device);
}

bool CipUpdateHandler::requestSector(const TransferSend& request) {
  if (request.transferType() != TransferType::FIRMWARE || request.scpCode() != ScpCode::SECTOR_DONE)
    return false;
  const std::vector<uint8_t>& data = request.data();
  // High byte first: bytes 1 and 4 ask for sector 1 * 256 + 4 = 260.
  const int32_t sector =
      cip_update_handler::dataByte(data, 2) * 256 + cip_update_handler::dataByte(data, 3);
  if (CipUpdate* updater = updaterOnPort(request.port())) {
    updater->requestSector(sector);
  } else {
    Diag() << "CipUpdateHandler::requestSector: invalid port number: " << request.port();
  }
  return true;
}

bool CipUpdateHandler::notifyPodResult(const SoftwareUpgrade& report) {
  CipUpdate* updater = updaterOnPort(report.port());
  if (!updater) return false;
  updater->notifyError(report.purpose());
  return true;
}

bool CipUpdateHandler::takeMode(UpdateMode wanted) {
  // Check and claim share one lock, so of two starts one wins, and the listener is reset just for
  // the winner.
  std::lock_guard<std::mutex> hold(updateLock());
  if (mode() != UpdateMode::NONE) return false;
  setMode(wanted);
  listener().reset();
  return true;
}

void CipUpdateHandler::clearMarks() {
  std::lock_guard<std::mutex> hold(updateLock());
  clearPorts();
  notFound_.clear();
}

// Once the archive is accepted, the check covers the folder as a whole, including files the
// archive did not hold.
bool CipUpdateHandler::unpackUpdateArchive() const {
  // A refused archive leaves whatever lies in the folder unused.
  return UpdateArchive(folder_).extract(kArchiveName) &&
         CipPodFiles::isValidFileSet(CipPodFiles(folder_).getAvailableFiles());
}

bool CipUpdateHandler::handleSingleUpdate(const SoftwareUpgrade& request) {
  const Uid& target = request.target();
  if (!cip_update_handler::isPod(target)) {
    cip_update_handler::trace(
        CRITICAL_ERRORS,
        "CipUpdateHandler::handleSingleUpdate Received Packet BUT NOT FOR ME. DUMPING.");
    return false;
  }
  // The update under way is another request's: it goes on untouched.
  if (!takeMode(UpdateMode::SINGLE)) {
    refuseSingle(request, SoftwareUpdatePurpose::CIP_UPDATE_FAILED);
    return true;
  }
  clearMarks();
  int32_t failure = SoftwareUpdatePurpose::SUCCESS;
  if (!unpackUpdateArchive()) {
    failure = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  } else if (!initMonitoring(target)) {
    failure = SoftwareUpdatePurpose::CIP_UPDATE_FAILED;
  }
  if (failure != SoftwareUpdatePurpose::SUCCESS) {
    finishUpdate();
    refuseSingle(request, failure);
    return true;
  }
  setCurrentDevice(target);
  // The result can be dropped: on failure update() has already ended the update and answered the
  // requester.
  static_cast<void>(update(target, request.source(), request.port(), true));
  return true;
}

void CipUpdateHandler::refuseSingle(const SoftwareUpgrade& request, int32_t result) {
  PaxonHandlerZor::instance().replySoftwareUpgradeEnded(request.port(), request.source(),
                                                        request.target(), result);
}

bool CipUpdateHandler::handleMultipleUpdate(const SoftwareUpdateMultipleNet& request) {
  switch (request.purpose()) {
    case SoftwareUpdatePurpose::START_UPGRADE:
      return handleStartUpgrade(request);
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

bool CipUpdateHandler::handleStartUpgrade(const SoftwareUpdateMultipleNet& request) {
  const std::vector<Uid>& devices = request.devices();
  // The first device decides for the whole list; a later one without an updater here ends up in
  // notFound_.
  if (devices.empty() || !cip_update_handler::isPod(devices.front())) return false;
  PaxonHandlerZor& sender = PaxonHandlerZor::instance();
  // The update under way is another request's: it goes on untouched.
  if (!takeMode(request.parallel() ? UpdateMode::PARALLEL : UpdateMode::SEQUENTIAL)) {
    sender.replyUpgradeBusy(request.port(), request.source());
    return true;
  }
  // Sent before the archive is looked at, so an unusable archive shows up in the results, not in
  // this reply.
  sender.replyUpgradeStarted(request.port(), request.source());
  clearMarks();
  if (!unpackUpdateArchive()) {
    failListed(devices, SoftwareUpdateFailCode::FAILED_TO_OPEN_FILE);
    finishUpdate();
  } else if (request.parallel()) {
    startParallelUpdate(request);
  } else {
    sequentialUpdateThread().handle(request);
  }
  return true;
}

void CipUpdateHandler::failListed(const std::vector<Uid>& devices, int32_t code) {
  std::vector<std::pair<const Uid*, CipUpdate*>> listed;
  // The database is asked before updateLock() is taken; the stored pointers stay valid because the
  // caller's list outlives this call.
  for (const Uid& device : devices) listed.emplace_back(&device, updaterOf(device));
  std::lock_guard<std::mutex> hold(updateLock());
  for (const auto& [device, updater] : listed) {
    if (!updater) {
      notFound_.push_back(*device);
      continue;
    }
    updater->setFailed(*device, code);
    markPort(updater->port() - kFirstServerPort);
  }
}

void CipUpdateHandler::handleGetResults(const SoftwareUpdateMultipleNet& request) {
  const auto podAt = [this](int32_t index) -> MarkedDevice {
    // The index has no range check here; it must come from a mark, and marks are made from the
    // ports of existing updaters.
    const CipUpdate& updater = *updates_[static_cast<size_t>(index)];
    return {&updater, updater.target(), updater.result()};
  };
  UpdateHandlerBase::handleGetResults(request, podAt, notFound_);
}

bool CipUpdateHandler::handleStatusRequest(const SoftwareUpdateStatus& request) {
  Status now = status();
  // With nothing running the port is cleared, so no earlier pod can be taken for one under way.
  if (!now.running) now.port = 0;
  replyStatus(request, now);
  return true;
}
