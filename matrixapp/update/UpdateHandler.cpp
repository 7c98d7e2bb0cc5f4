/*
 * Takes update packets one at a time under a mutex and moves a single update cycle from state to
 * state. handle() first settles self-upgrades and START FTP SERVER requests that come at a bad
 * time, then calls the method for the current state, whose return value becomes the new state. A
 * START UPGRADE is offered to the handlers in turn; the taker becomes current_ and receives the
 * later packets through redirect(). One timer limits the waiting states, and its expiry enters
 * through resetUpdate() under the same mutex. While the state is IN_PROGRESS or COMPLETE, current_
 * is set.
 */
#include "matrixapp/update/UpdateHandler.h"

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/UidPacket.h"
#include "matrixapp/packets/update/SoftwareUpdateMultipleNet.h"
#include "matrixapp/packets/update/SoftwareUpdateStatus.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/UpdatePacketHandler.h"

namespace update_handler {
namespace {

constexpr uint32_t kControl = 0x45;
constexpr int32_t kStartFtpServer = 145;
constexpr int32_t kStopFtpServer = 147;
constexpr size_t kPurposeOffset = 20;

// The byte after the source Uid of an addressed packet: its purpose or
// action; -1 for any other packet.
int32_t purposeOf(const Packet& packet) {
  if (!dynamic_cast<const UidPacket*>(&packet)) return -1;
  const std::vector<uint8_t> bytes = packet.toBytes();
  // Offset 20 needs at least 21 bytes. A shorter packet gives -1, which no byte value can equal.
  return bytes.size() > kPurposeOffset ? bytes[kPurposeOffset] : -1;
}

bool is(const Packet& packet, uint32_t command, int32_t purpose) {
  // Only the low byte of the type is the command, so the rest is masked off before comparing.
  return (packet.type() & 0xFF) == command && purposeOf(packet) == purpose;
}

bool isStartFtp(const Packet& packet) { return is(packet, kControl, kStartFtpServer); }

bool isStopFtp(const Packet& packet) { return is(packet, kControl, kStopFtpServer); }

bool isGetResults(const Packet& packet) {
  return is(packet, SoftwareUpdateMultipleNet::kCommand, SoftwareUpdatePurpose::GET_RESULTS);
}

bool isStartUpgrade(const Packet& packet) {
  return is(packet, SoftwareUpgrade::kCommand, SoftwareUpdatePurpose::START_UPGRADE) ||
         is(packet, SoftwareUpdateMultipleNet::kCommand, SoftwareUpdatePurpose::START_UPGRADE);
}

// A START UPGRADE whose target is this unit itself, else null.
const SoftwareUpgrade* selfUpgrade(const Packet& packet) {
  const auto* single = dynamic_cast<const SoftwareUpgrade*>(&packet);
  // A list of targets does not count here even if it names this unit; it goes through the cycle
  // like other packets.
  if (!single || single->purpose() != SoftwareUpdatePurpose::START_UPGRADE) return nullptr;
  return single->target() == UnitIdentity::instance().uid() ? single : nullptr;
}

std::vector<UpdatePacketHandler*> withUnitHandler(std::vector<UpdatePacketHandler*> handlers,
                                                  UpdatePacketHandler* unit) {
  // The unit's own handler goes last, so the caller's handlers are asked first. Working on a copy
  // lets the constructor fill the const member in its initializer list.
  handlers.push_back(unit);
  return handlers;
}

const char* stateName(UpdateHandlerState state) {
  switch (state) {
    case UpdateHandlerState::IDLE:
      return "IDLE";
    case UpdateHandlerState::FILE_TRANSFER:
      return "FILE_TRANSFER";
    case UpdateHandlerState::PENDING:
      return "PENDING";
    case UpdateHandlerState::IN_PROGRESS:
      return "IN_PROGRESS";
    case UpdateHandlerState::COMPLETE:
      return "COMPLETE";
  }
  return "";
}

// Failure lines of packets a state does not expect.
void trace(const char* line) { DIAG_IF(CRITICAL_ERRORS) << line; }

}  // namespace
}  // namespace update_handler

// The order of the members matters: zor_ is built from folder_, and handlers_ takes the address of
// zor_. The parameter `folder` has been moved from by then, so the member is the one to use.
UpdateHandler::UpdateHandler(const UnitClock& clock, std::vector<UpdatePacketHandler*> handlers,
                             UploadFolder folder)
    : clock_(clock),
      folder_(std::move(folder)),
      zor_(folder_),
      handlers_(update_handler::withUnitHandler(std::move(handlers), &zor_)),
      timer_(clock, [this](uint64_t arming) { resetUpdate(arming); }) {}

UpdateHandlerState UpdateHandler::state() const {
  // handle() keeps this mutex for its whole run, so a caller waits for a packet in progress and
  // sees the state after it.
  std::lock_guard<std::mutex> hold(mutex_);
  return state_;
}

bool UpdateHandler::handle(const Packet& packet) {
  std::lock_guard<std::mutex> hold(mutex_);
  // This comes before the state switch because a self-upgrade is allowed in any state; only an
  // unfinished update in IN_PROGRESS stands in its way.
  if (const SoftwareUpgrade* self = update_handler::selfUpgrade(packet)) {
    if (state_ == UpdateHandlerState::IN_PROGRESS && !isUpdateComplete()) {
      update_handler::trace("UpdateHandler::handle REFUSE: SELF-UPGRADE WHILE AN UPDATE RUNS");
      refuseBusyStart(*self);
    } else {
      startSelfUpgrade(*self);
    }
    return true;
  }
  const auto* addressed = dynamic_cast<const UidPacket*>(&packet);
  // Letting this through would end in handleIdleState(), which empties the folder whose files the
  // running self-upgrade works on.
  if (addressed && update_handler::isStartFtp(packet) && zor_.isRunning()) {
    update_handler::trace("UpdateHandler::handle REFUSE: SELF-UPGRADE RUNNING");
    PaxonHandlerZor::instance().replyUpgradeRefused(addressed->port(), addressed->source());
    return true;
  }
  // A START FTP SERVER that gets past this test finds the state IDLE, either because it was so or
  // because mayRestartCycle() has just set it. The same packet then opens the new cycle in the
  // switch below.
  if (addressed && update_handler::isStartFtp(packet) && state_ != UpdateHandlerState::IDLE &&
      !mayRestartCycle(*addressed))
    return true;
  DIAG_IF(UPGRADES) << "UpdateHandler::handle " << update_handler::stateName(state_);
  bool legal = true;
  switch (state_) {
    case UpdateHandlerState::IDLE:
      state_ = handleIdleState(packet);
      break;
    case UpdateHandlerState::FILE_TRANSFER:
      state_ = handleFTransferState(packet);
      break;
    case UpdateHandlerState::PENDING:
      state_ = handleUpdatePendingState(packet);
      break;
    case UpdateHandlerState::IN_PROGRESS:
      state_ = handleInProgressState(packet);
      break;
    case UpdateHandlerState::COMPLETE:
      state_ = handleCompleteState(packet);
      break;
    default:
      Diag() << "UpdateHandler::handle: illegal state";
      legal = false;
      break;
  }
  // Only packets that reach the state switch count as activity. The early returns above skip this
  // line, so repeated refused starts do not push back the moment when a restart is allowed.
  lastPacketMs_ = clock_.nowMs();
  return legal;
}

bool UpdateHandler::mayRestartCycle(const UidPacket& request) {
  // During FILE_TRANSFER and PENDING there is no current handler, which counts as complete, so
  // there the gap alone decides. It must be exceeded: 30000 ms after the last packet is still
  // refused, 30001 ms is not.
  if (isUpdateComplete() && clock_.nowMs() - lastPacketMs_ > kRestartGapMs) {
    timer_.stop();
    state_ = UpdateHandlerState::IDLE;
    current_ = nullptr;
    return true;
  }
  update_handler::trace("UpdateHandler::handle REFUSE CONCURRENT ACCESS");
  PaxonHandlerZor::instance().replyUpgradeRefused(request.port(), request.source());
  return false;
}

void UpdateHandler::startSelfUpgrade(const SoftwareUpgrade& request) {
  // The upgrade is tried before the cycle is touched, so a refusal leaves the state, the timer and
  // the current handler as they were.
  if (!zor_.upgrade(request)) {
    update_handler::trace("UpdateHandler::handle REFUSE: SELF-UPGRADE ALREADY RUNNING");
    refuseBusyStart(request);
    return;
  }
  // The upgrade acts on the files as they are; the cycle that brought them
  // must not empty the folder under it.
  timer_.stop();
  state_ = UpdateHandlerState::IDLE;
  current_ = nullptr;
}

UpdateHandlerState UpdateHandler::handleIdleState(const Packet& packet) {
  // handleCompleteState() can return to IDLE with the old handler still set, so it is dropped here
  // whatever the packet is.
  current_ = nullptr;
  const auto* request = dynamic_cast<const UidPacket*>(&packet);
  if (!request || !update_handler::isStartFtp(packet)) {
    update_handler::trace("UpdateHandler::handleIdleState  FTP_START RXD BUT WRONG STATE");
    return UpdateHandlerState::IDLE;
  }
  // The folder is emptied before the reply goes out, so that files sent in answer to it are not
  // deleted.
  folder_.clear();
  PaxonHandlerZor::instance().replyFtpStarted(request->port(), request->source());
  timer_.start(kFileTransferMs);
  return UpdateHandlerState::FILE_TRANSFER;
}

UpdateHandlerState UpdateHandler::handleFTransferState(const Packet& packet) {
  const auto* request = dynamic_cast<const UidPacket*>(&packet);
  if (!request || !update_handler::isStopFtp(packet)) {
    update_handler::trace("UpdateHandler::handleFTransferState  FTP_END RXD BUT WRONG STATE");
    return UpdateHandlerState::FILE_TRANSFER;
  }
  PaxonHandlerZor::instance().replyFtpStopped(request->port(), request->source());
  // From here the short wait for START UPGRADE applies in place of the upload time; if it runs
  // out, the uploaded files are deleted.
  timer_.start(kPendingMs);
  return UpdateHandlerState::PENDING;
}

UpdateHandlerState UpdateHandler::handleUpdatePendingState(const Packet& packet) {
  if (!update_handler::isStartUpgrade(packet)) {
    update_handler::trace(
        "UpdateHandler::handleUpdatePendingState  START_UPDATE RXD BUT WRONG STATE.");
    return UpdateHandlerState::PENDING;
  }
  const bool taken = offerStart(packet);
  // The wait is over whether or not a handler took the start: a running update has no time limit,
  // and after a failed offer offerStart() has already emptied the folder.
  timer_.stop();
  return taken ? UpdateHandlerState::IN_PROGRESS : UpdateHandlerState::IDLE;
}

UpdateHandlerState UpdateHandler::handleInProgressState(const Packet& packet) {
  const bool taken = redirect(packet);
  // An update that finishes by itself does not change the state. The move to COMPLETE waits for
  // the next packet the handler takes, which is why handle() asks isUpdateComplete() as well as
  // the state.
  if (taken && isUpdateComplete()) {
    timer_.start(kCompleteMs);
    return UpdateHandlerState::COMPLETE;
  }
  // A start for the other kind of device, which the current handler
  // leaves, is busy as a second start of its kind is.
  if (!taken && update_handler::isStartUpgrade(packet)) refuseBusyStart(packet);
  return UpdateHandlerState::IN_PROGRESS;
}

UpdateHandlerState UpdateHandler::handleCompleteState(const Packet& packet) {
  // Status packets may come in any number and do not restart the 60 s timer.
  if ((packet.type() & 0xFF) == SoftwareUpdateStatus::kCommand) {
    redirect(packet);
    return UpdateHandlerState::COMPLETE;
  }
  if (update_handler::isGetResults(packet)) {
    redirect(packet);
    // With the timer stopped, no expiry empties the folder; the files stay until the next cycle or
    // a later reset clears them.
    timer_.stop();
    current_ = nullptr;
  }
  // Anything else ends the cycle too, but leaves the timer running and the
  // handler current until the next IDLE step or the expiry.
  return UpdateHandlerState::IDLE;
}

bool UpdateHandler::offerStart(const Packet& packet) {
  // Handlers after the first taker never see the packet, so their order decides when more than one
  // would accept it.
  for (UpdatePacketHandler* handler : handlers_) {
    if (handler->handle(packet)) {
      current_ = handler;
      return true;
    }
  }
  // Nobody took the start, so the cycle ends: the files are of no more use, and the caller stops
  // the timer and goes to IDLE.
  current_ = nullptr;
  folder_.clear();
  update_handler::trace("UpdateHandler::handleUpdatePendingState PACKET DUMPED");
  notifyUnhandledUpdateStart(packet);
  return false;
}

void UpdateHandler::notifyUnhandledUpdateStart(const Packet& packet) {
  const auto* single = dynamic_cast<const SoftwareUpgrade*>(&packet);
  // A list that no handler takes gets no reply from here; only a single upgrade is answered, with
  // its target named.
  if (!single) return;
  update_handler::trace("UpdateHandler::notifyUnhandledUpdateStart  ERROR (CMD_SOFTWARE_UPGRADE.)");
  if (single->purpose() != SoftwareUpdatePurpose::START_UPGRADE) return;
  update_handler::trace("UpdateHandler::notifyUnhandledUpdateStart  ERROR (START_UPGRADE.)");
  PaxonHandlerZor::instance().replySoftwareUpgradeEnded(
      single->port(), single->source(), single->target(), SoftwareUpdatePurpose::INVALID_DEVICE);
}

void UpdateHandler::refuseBusyStart(const Packet& packet) {
  PaxonHandlerZor& sender = PaxonHandlerZor::instance();
  // A list is refused as a whole. A single upgrade is instead reported as ended, with a result
  // that depends on the family of its target.
  if (const auto* list = dynamic_cast<const SoftwareUpdateMultipleNet*>(&packet)) {
    sender.replyUpgradeBusy(list->port(), list->source());
    return;
  }
  const auto* single = dynamic_cast<const SoftwareUpgrade*>(&packet);
  if (!single) return;
  const int32_t result = single->target().family() == DeviceFamily::SERVER_POD
                             ? SoftwareUpdatePurpose::CIP_UPDATE_FAILED
                             : SoftwareUpdatePurpose::UNKNOWN_ERROR;
  sender.replySoftwareUpgradeEnded(single->port(), single->source(), single->target(), result);
}

bool UpdateHandler::redirect(const Packet& packet) {
  if (!current_) {
    Diag() << "UpdateHandler::redirect: currentUpdateHandler==NULL";
    // To the caller this looks like a packet the handler did not take, so in IN_PROGRESS a start
    // would be refused as busy.
    return false;
  }
  return current_->handle(packet);
}

bool UpdateHandler::isUpdateComplete() {
  if (!current_) {
    Diag() << "UpdateHandler::isUpdateComplete: currentUpdateHandler==NULL";
    // Without a handler nothing is running. Returning false here would make mayRestartCycle()
    // refuse each new start until the timer ended the cycle.
    return true;
  }
  return current_->isUpdateComplete();
}

void UpdateHandler::resetUpdate(uint64_t arming) {
  std::lock_guard<std::mutex> hold(mutex_);
  // A packet may have stopped or restarted the timer while this expiry waited for the mutex. The
  // check under the lock drops such a late expiry, which would otherwise delete the files of a
  // cycle that has moved on.
  if (!timer_.isCurrent(arming)) return;
  folder_.clear();
  state_ = UpdateHandlerState::IDLE;
  current_ = nullptr;
}
