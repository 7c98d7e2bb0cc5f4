/*
 * Runs the flash program for an accepted request on a worker thread, sends the requester the
 * result and, after a success, sends two device events and asks for a reboot. upgrade() stores the
 * request, sets running_ and starts run(); run() clears running_ as its last step, which lets the
 * next upgrade() in. A finished worker stays joinable, so both upgrade() and the destructor join
 * it.
 */
#include "matrixapp/update/ZorUpdateHandler.h"

#include <iomanip>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/control/UnitControl.h"
#include "matrixapp/packets/update/SoftwareUpgrade.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "platform/Env.h"

namespace zor_update_handler {
namespace {

constexpr const char* kWho = "ZorUpdateHandler";

const char* successText(int status) {
  switch (status) {
    case 0:
      return "Both Kernel and Ramdisk have been programmed successfully";
    case 5:
      return "Ramdisk has been programmed successfully";
    // Reached with 10, the one other status isFlashSuccess() accepts; runFlashProgram() returns
    // before asking for a text when the program failed.
    default:
      return "Kernel has been programmed successfully";
  }
}

}  // namespace
}  // namespace zor_update_handler

ZorUpdateHandler::ZorUpdateHandler(UploadFolder folder) : folder_(std::move(folder)) {}

ZorUpdateHandler::~ZorUpdateHandler() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Moved out under the lock but joined without it: run() takes mutex_ at its end, so joining
    // while holding it would deadlock.
    worker = std::move(worker_);
  }
  if (worker.joinable()) worker.join();
}

bool ZorUpdateHandler::handle(const Packet& packet) {
  // Only the low byte is compared with the command. The result is false either way; a
  // SoftwareUpgrade is merely declined without the diagnostic line.
  if ((packet.type() & 0xFF) != SoftwareUpgrade::kCommand)
    Diag() << "ZorUpdateHandler::handle: unsupported message type";
  return false;
}

bool ZorUpdateHandler::isFlashSuccess(int status) {
  return status == 0 || status == 5 || status == 10;
}

bool ZorUpdateHandler::isRunning() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_;
}

bool ZorUpdateHandler::upgrade(const SoftwareUpgrade& request) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (running_) return false;
  // Joining under mutex_ cannot deadlock here, as the worker no longer needs the lock once
  // running_ is false. Without the join, assigning to a joinable std::thread would call
  // std::terminate.
  if (worker_.joinable()) worker_.join();  // ended: it cleared running_
  target_ = request.target();
  requester_ = request.source();
  port_ = request.port();
  running_ = true;
  worker_ = std::thread([this] { run(); });
  return true;
}

void ZorUpdateHandler::run() {
  if (runFlashProgram()) {
    // The answer and the events are sent before the reboot is requested, while the unit is still
    // up.
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(port_, requester_, target_,
                                                          SoftwareUpdatePurpose::SUCCESS);
    reportUpgradeEvent();
    reboot();
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "SoftwareUpgradeZor::process  -  cannot reboot: upgrade failed";
    // The files stay, so the management application may try again.
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(
        port_, requester_, target_, SoftwareUpdatePurpose::INVALID_UPDATE_FILE);
  }
  std::lock_guard<std::mutex> hold(mutex_);
  running_ = false;
}

// The program gets the folder as its one argument, never a command line.
bool ZorUpdateHandler::runFlashProgram() {
  DIAG_IF(UPGRADES) << " SoftwareUpgradeZOR::writeZORFilesToFlash - calling flash program now...";
  const int status = platform::env().runCommand({kFlashProgram, folder_.path()}, kFlashLimitMs);
  // In hex, status 10 shows as 0xa and -1 as 0xffffffff.
  DIAG_IF(UPGRADES) << " SoftwareUpgradeZor::writeZORFilesToFlash - Return value is: 0x" << std::hex
                    << status;
  if (!isFlashSuccess(status)) {
    // -1: not run, killed or out of time.
    DIAG_IF(CRITICAL_ERRORS) << "SoftwareUpgradeZor::process  -  upgrade FAILED!:: 0x" << std::hex
                             << status;
    return false;
  }
  if (Debug::on(UPGRADES)) {
    Diag() << "SoftwareUpgradeZor::process  -  upgrade was successful";
    Diag() << "SoftwareUpgradeZor::process  -  " << zor_update_handler::successText(status);
  }
  return true;
}

void ZorUpdateHandler::reportUpgradeEvent() {
  const UnitIdentity& own = UnitIdentity::instance();
  PaxonHandlerZor& sender = PaxonHandlerZor::instance();
  sender.sendDeviceEventdeviceName(kEventPort, Uid(DeviceFamily::MANAGEMENT), own.uid(),
                                   own.systemName(), false, 0, 0);
  sender.sendDeviceEventdeviceName(kSnmpPort, Uid(DeviceFamily::SNMP_AGENT), own.uid(),
                                   own.systemName(), false, 0, 0);
}

// Pauses 2 s first, so the answer and the events leave the unit.
void ZorUpdateHandler::reboot() {
  UnitControl* unit = UnitControl::service(zor_update_handler::kWho);
  if (unit && !unit->rebootSystem()) Diag() << "ZorUpdateHandler::reboot: reboot request failed";
}
