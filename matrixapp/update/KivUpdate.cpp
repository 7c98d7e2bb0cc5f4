/*
 * Runs one station's update as a single pass: update() vets the request and stores its fields,
 * run() checks the files and frees the port, updateWithoutLinkSlave() repeats updateFiles() until
 * success or the last attempt, and finishUpdate() closes every path of the run. result_ carries
 * the outcome between these steps, so it is set before the next one reads it. blockOffset_ turns
 * the module's progress within a file into progress over the whole set.
 */
#include "matrixapp/update/KivUpdate.h"

#include <string>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitIdentity.h"
#include "matrixapp/comms/CommsController.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/switching/PortEvents.h"
#include "matrixapp/switching/PortScanner.h"
#include "matrixapp/update/RetryGate.h"
#include "matrixapp/update/UpdateFileCheck.h"
#include "matrixapp/update/UpdateModule.h"

KivUpdate::KivUpdate(const Context& context)
    : context_(context), result_(SoftwareUpdatePurpose::UNKNOWN_ERROR) {}

// The wait belongs here, while the members that run() uses still exist.
KivUpdate::~KivUpdate() { waitForRunToEnd(); }

bool KivUpdate::update(const Uid& target, const Uid& requester, PortNumber replyPort,
                       bool ownThread) {
  // Comes before the first write, since a run in progress reads the fields set below.
  if (state() == RUNNING) return false;
  const uint32_t fileSet = context_.files.getAvailableFiles();
  if (!KivUpdateFiles::isValidFileSet(fileSet)) {
    result_ = SoftwareUpdatePurpose::INVALID_UPDATE_FILE;
    return false;
  }
  const PortNumber port = DynamicDB::instance().getPortByUid(target);
  if (port < 1 || port > context_.kivSidePorts) return false;
  if (replyPort != kTcpPort && replyPort != kConsolePort) return false;
  fileSet_ = fileSet;
  port_ = port;
  target_ = target;
  requester_ = requester;
  replyPort_ = replyPort;
  if (!ownThread) {
    run();
    return true;
  }
  SimpleThread::start();
  return true;
}

void KivUpdate::run() {
  // A bad file found only when its turn comes would leave the files before
  // it flashed and run on every attempt.
  result_ = checkFiles();
  if (result_ != SoftwareUpdatePurpose::SUCCESS) {
    finishUpdate(false);
    return;
  }
  // The checks left SUCCESS here; without this reset, a port whose scanning cannot be switched off
  // would report success with nothing sent.
  result_ = SoftwareUpdatePurpose::UNKNOWN_ERROR;
  // The station counts as gone for the rest of the switch until it is
  // discovered again after the update.
  context_.discovery.deviceDisconnected(port_);
  // The update module needs the port's data-link device alone.
  if (CommsController::instance().cancelThread(port_) != 0) {
    DIAG_IF(CRITICAL_ERRORS) << "KivUpdate::run: link thread of port " << port_ << " not cancelled";
    result_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_DEVICE;
    finishUpdate(false);
    return;
  }
  updateWithoutLinkSlave();
}

void KivUpdate::updateWithoutLinkSlave() {
  PortScanner& scanner = PortScanner::instance();
  // On failure the attempts are skipped and result_ stays UNKNOWN_ERROR, but the link is still
  // restarted below.
  const bool enteredGate = scanner.setScanEnabled(port_, false);
  if (enteredGate) {
    context_.gate.enter();
    // Five attempts have at most four waits between them, because the break comes before
    // waitForOthers().
    for (int attempt = 1;; ++attempt) {
      result_ = updateFiles();
      if (result_ == SoftwareUpdatePurpose::SUCCESS || attempt == kMaxAttempts) break;
      DIAG_IF(UPGRADES) << "KivUpdate::run: port " << port_ << " attempt " << attempt
                        << " failed with " << result_;
      context_.gate.waitForOthers();
    }
  }
  // Scanning is switched on even when switching it off failed. An earlier failure keeps its own
  // result; only a success is overwritten.
  if (!scanner.setScanEnabled(port_, true) && result_ == SoftwareUpdatePurpose::SUCCESS)
    result_ = SoftwareUpdatePurpose::TRANSMISSION_FAILED;
  // The station answers the ping and is discovered again.
  if (CommsController::instance().startThread(port_))
    PaxonHandlerZor::instance().sendDevicePing(port_);
  finishUpdate(enteredGate);
}

int32_t KivUpdate::updateFiles() {
  resetProgress();
  uint32_t filesLeft = fileSet_;
  const Uid source = UnitIdentity::instance().uid();
  const std::string device = KivUpdateFiles::deviceName(port_);
  int32_t result = SoftwareUpdatePurpose::SUCCESS;
  for (uint32_t file = KivUpdateFiles::nextFile(filesLeft); file != 0;
       file = KivUpdateFiles::nextFile(filesLeft)) {
    result = context_.module.update(device, context_.files.getFilePath(file), source.data(), this);
    // With kivboot of 1 block and kivapp of 2, sector 2 of kivapp is reported as 3. A failed file
    // is added too, which the next resetProgress() undoes.
    blockOffset_ += context_.files.getFileBlockCount(file);
    if (result != SoftwareUpdatePurpose::SUCCESS) break;
  }
  return result;
}

int32_t KivUpdate::checkFiles() const {
  uint32_t filesLeft = fileSet_;
  for (uint32_t file = KivUpdateFiles::nextFile(filesLeft); file != 0;
       file = KivUpdateFiles::nextFile(filesLeft)) {
    const int32_t result = UpdateFileCheck().check(context_.files.getFilePath(file).c_str());
    if (result != SoftwareUpdatePurpose::SUCCESS) return result;
  }
  return SoftwareUpdatePurpose::SUCCESS;
}

void KivUpdate::initMonitoring(const Uid& target) {
  target_ = target;
  result_ = SoftwareUpdatePurpose::UNKNOWN_ERROR;
  // Three blocks give a maximum of 4, so the last sector stays short of it and completing the
  // progress is left to done().
  setMaximum(context_.files.getTotalBlockCount() + 1);
  resetProgress();
}

void KivUpdate::cancel(const Uid& device) {
  target_ = device;
  // Set before done(), so that whoever reacts to the completion reads CANCELLED.
  result_ = SoftwareUpdateFailCode::CANCELLED;
  done();
}

void KivUpdate::setProgress(int32_t value) {
  DefaultProgressMonitor::setProgress(blockOffset_ + value);
}

void KivUpdate::resetProgress() {
  blockOffset_ = 0;
  DefaultProgressMonitor::start();
}

void KivUpdate::finishUpdate(bool enteredGate) {
  done();
  if (singleMode_) {
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(replyPort_, requester_, target_, result_);
  }
  // Only a run that entered the gate leaves it, which keeps the two calls paired.
  if (enteredGate) context_.gate.leave();
}
