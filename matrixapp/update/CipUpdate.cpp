/*
 * Sends a set of firmware files to the pod on one port, in a transfer the pod drives by asking for
 * one sector at a time. update() checks the request and calls run(), on its own thread or the
 * caller's; updatePod() takes the port out of scanning and makes the attempts, each one a pass of
 * the state machine through init, wait and sector until no file is left. requestSector() and
 * notifyError() leave the pod's answer under mutex_ and wake the waiting pass through changed_.
 * threadMutex_ guards starting and ending an update, progressMutex_ the progress calls.
 */
#include "matrixapp/update/CipUpdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/link/BDTPTransport.h"
#include "matrixapp/packets/PaxonHandlerZor.h"
#include "matrixapp/packets/update/TransferSend.h"
#include "matrixapp/packets/update/UpdateCodes.h"
#include "matrixapp/update/CipUpdateServices.h"
#include "platform/Env.h"

namespace cip_update {
namespace {

constexpr uint8_t kHeader = 0x70;
constexpr size_t kLengthOffset = 2;
constexpr size_t kCountOffset = 7;  // the data block's first byte
constexpr size_t kScpOffset = 8;
constexpr size_t kSectorNumberOffset = 9;
constexpr size_t kSectorDataOffset = 11;
constexpr uint8_t kPadding = 0xFF;
constexpr int32_t kNone = -1;

void trace(const char* line) { DIAG_IF(UPGRADES) << line; }

}  // namespace
}  // namespace cip_update

CipUpdate::TransferSendMessage::TransferSendMessage() {
  bytes_[0] = cip_update::kHeader;
  bytes_[1] = cip_update::kHeader;
  bytes_[3] = TransferSend::kCommand;
  bytes_[4] = TransferType::FIRMWARE;
}

// Init and run messages differ only in their code byte. The length byte at offset 2 counts what
// follows it, hence the size less 3; the count byte at offset 7 covers the code alone.
void CipUpdate::TransferSendMessage::setControlMessage(int32_t scp) {
  bytes_[cip_update::kLengthOffset] = kInitSize - 3;
  bytes_[cip_update::kCountOffset] = 1;
  bytes_[cip_update::kScpOffset] = static_cast<uint8_t>(scp);
  length_ = kInitSize;
}

void CipUpdate::TransferSendMessage::setInitMessage(int32_t initScp) { setControlMessage(initScp); }

void CipUpdate::TransferSendMessage::setRunMessage() { setControlMessage(ScpCode::RUN); }

CipUpdate::TransferSendMessage::Sector CipUpdate::TransferSendMessage::setSectorTransferMessage(
    int32_t downloadScp, int fd, int32_t n) {
  // A failed read leaves the message empty, so no earlier sector can be sent in its place.
  length_ = 0;
  platform::Env& env = platform::env();
  const off_t offset = static_cast<off_t>(n) * CipPodFiles::kSectorSize;
  uint8_t* data = bytes_ + cip_update::kSectorDataOffset;
  size_t filled = 0;
  // Seeks every time, since the pod may ask for a sector again or out of order.
  bool failed = env.lseek(fd, offset, SEEK_SET) != offset;
  while (!failed && filled < CipPodFiles::kSectorSize) {
    const ssize_t got = env.read(fd, data + filled, CipPodFiles::kSectorSize - filled);
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes at once means the sector lies past the end; zero after some bytes means a short
    // last sector. A 300-byte file gives 44 bytes for sector 2, padded with 84, and kEndOfFile for
    // sector 3.
    if (got <= 0) {
      failed = got < 0;
      break;
    }
    filled += static_cast<size_t>(got);
  }
  if (failed || filled == 0) {
    Diag() << "CipUpdate::TransferSendMessage::setSectorTransferMessage() - read failed";
    return failed ? Sector::kReadFailed : Sector::kEndOfFile;
  }
  std::fill(data + filled, data + CipPodFiles::kSectorSize, cip_update::kPadding);
  bytes_[cip_update::kLengthOffset] = kSectorSize - 3;
  // Counts the bytes after offset 7: the code, the two number bytes and the data.
  bytes_[cip_update::kCountOffset] = kSectorSize - 8;
  bytes_[cip_update::kScpOffset] = static_cast<uint8_t>(downloadScp);
  // High byte first: sector 300 goes out as 0x01 0x2C. Two bytes reach sector 65535, the last one
  // of the largest file openFile() accepts.
  bytes_[cip_update::kSectorNumberOffset] = static_cast<uint8_t>(n >> 8);
  bytes_[cip_update::kSectorNumberOffset + 1] = static_cast<uint8_t>(n);
  length_ = kSectorSize;
  return Sector::kRead;
}

CipUpdate::CipUpdate(int32_t index, CipUpdateServices& services, const UnitClock& clock,
                     Timing timing, UploadFolder folder)
    : port_(kFirstServerPort + index),
      services_(services),
      clock_(clock),
      timing_(timing),
      files_(std::move(folder)) {}

// The thread is moved out under threadMutex_ but joined without it, because the thread takes that
// mutex at its end to clear running_; joining with it held would deadlock. fd_ is closed only
// after the join, when no transfer can be using it.
CipUpdate::~CipUpdate() {
  stop();
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(threadMutex_);
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
  if (fd_ >= 0) platform::env().close(fd_);
}

int32_t CipUpdate::result() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return result_;
}

Uid CipUpdate::target() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return target_;
}

bool CipUpdate::update(const Uid& target, const Uid& requester, PortNumber replyPort,
                       bool ownThread, bool singleMode) {
  std::unique_lock<std::mutex> holdThread(threadMutex_);
  if (running_) return false;
  fileSet_ = files_.getAvailableFiles();
  if (!CipPodFiles::isValidFileSet(fileSet_)) return false;
  if (replyPort != kTcpPort && replyPort != kConsolePort) return false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    target_ = target;
  }
  podName_ = target.family() == DeviceFamily::SERVER_POD
                 ? DynamicDB::instance().getDeviceNameByUid(target)
                 : WideName();
  requester_ = requester;
  replyPort_ = replyPort;
  singleMode_ = singleMode;
  // Set before the mutex is released, so a second update() during a run on the caller's thread is
  // refused at once.
  running_ = true;
  if (!ownThread) {
    holdThread.unlock();  // the dispatch thread may ask meanwhile and must not wait
    run();
    holdThread.lock();
    running_ = false;
    return true;
  }
  // Cannot block on threadMutex_, held here: running_ is false, and the old thread clears it as
  // its last step under that mutex.
  if (thread_.joinable()) thread_.join();  // the update before has ended
  try {
    thread_ = std::thread([this] {
      run();
      std::lock_guard<std::mutex> hold(threadMutex_);
      running_ = false;
    });
  } catch (const std::system_error&) {
    // No thread was started to clear the flag, and leaving it set would refuse all later updates.
    running_ = false;
    return false;
  }
  return true;
}

void CipUpdate::run() {
  const Uid target = this->target();
  const int32_t error = CipPodFiles::isValidFileSet(fileSet_) && everySectorFitsAFrame()
                            ? updatePod(target)
                            : static_cast<int32_t>(SoftwareUpdatePurpose::CIP_UPDATE_FAILED);
  finish(target, error);
}

// Reads every sector of the set before the pod is told anything, so a sector the link cannot carry
// ends the update while the pod still runs undisturbed. A sector that cannot be read passes here
// and is left to the transfer to report.
bool CipUpdate::everySectorFitsAFrame() const {
  bool fits = true;
  for (int32_t left = fileSet_, bit = CipPodFiles::nextFile(left); bit != 0 && fits;
       bit = CipPodFiles::nextFile(left)) {
    const CipPodFile& file = CipPodFiles::getFileEntry(bit);
    const int64_t sectors = static_cast<int64_t>(files_.getFileSectorCount(bit));
    const int fd = files_.openFile(bit);
    if (fd < 0) continue;  // the transfer reports it
    TransferSendMessage message;
    for (int32_t n = 0; fits && n < sectors; ++n) {
      fits = message.setSectorTransferMessage(file.downloadScp, fd, n) !=
                 TransferSendMessage::Sector::kRead ||
             BDTPTransport::fitsInFrame(message.bytes(), message.length());
      if (!fits)
        Diag() << "CipUpdate::run: sector " << n << " of " << file.name
               << " does not fit in a link frame";
    }
    platform::env().close(fd);
  }
  return fits;
}

// Keeps a fixed order: pod announced down, scanning off, the attempts, pod announced up if it is
// back, scanning on. Only success or a file the pod rejects ends the attempts early; other errors
// start again from the first file. A stop before the first attempt leaves CIP_UPDATE_FAILED.
int32_t CipUpdate::updatePod(const Uid& target) {
  resetTransfer();
  announcePodState(target, false);
  // A port that cannot be taken out of scanning is not updated: no success.
  int32_t error = SoftwareUpdatePurpose::CIP_UPDATE_FAILED;
  if (services_.setScanEnabled(port_, false)) {
    for (int attempt = 0; attempt < kAttempts && !isStopping(); ++attempt) {
      error = runUpdateStateMachine(target);
      if (error == SoftwareUpdatePurpose::SUCCESS ||
          error == SoftwareUpdatePurpose::INVALID_UPDATE_FILE)
        break;
    }
  } else {
    Diag() << "CipUpdate::run: scanning not switched off on port 0x" << std::hex << port_;
  }
  // Asked once, so that the announcement and the branch at the end act on the same answer.
  const bool connected = services_.isDeviceConnected(port_);
  if (connected && !announcedUp_) announcePodState(target, true);
  // Scanning is switched on again whatever happened before. A failure here replaces only a
  // success, so an earlier error is still the one reported.
  if (!services_.setScanEnabled(port_, true) && error == SoftwareUpdatePurpose::SUCCESS)
    error = SoftwareUpdatePurpose::CIP_DATALINK_DOWN;
  if (connected) {
    PaxonHandlerZor::instance().sendGetSystemInfo(port_, target);
  } else {
    services_.deviceDisconnected(port_);
  }
  return error;
}

void CipUpdate::finish(const Uid& target, int32_t error) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Stored before done(), so whoever sees the progress complete reads the final result.
    result_ = error;
  }
  {
    std::lock_guard<std::mutex> hold(progressMutex_);
    done();
  }
  if (singleMode_)
    PaxonHandlerZor::instance().replySoftwareUpgradeEnded(replyPort_, requester_, target, error);
}

void CipUpdate::announcePodState(const Uid& target, bool up) {
  services_.announcePod(port_, target, podName_, up);
  announcedUp_ = up;
}

// One attempt over the whole set. For all three files it sends boot loader init, sectors and run,
// then application init and sectors, then FPGA init and sectors, then the final run. CLOSE with
// error_ still SUCCESS means that no file was left; an error leaves the loop without the run
// message.
int32_t CipUpdate::runUpdateStateMachine(const Uid& target) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // The code a plain timeout ends with, unless notifyError() puts another in its place.
    notifiedCode_ = SoftwareUpdatePurpose::NO_RESPONSE_FROM_CIP;
    notified_ = false;
  }
  resetProgress();
  filesLeft_ = fileSet_;
  error_ = SoftwareUpdatePurpose::SUCCESS;
  State state = startPodUpgrade(target);
  while (error_ == SoftwareUpdatePurpose::SUCCESS && state != State::CLOSE) {
    switch (state) {
      case State::SET_UP_TRANSFER:
        cip_update::trace("CipUpdate::runUpdateStateMachine() - SET_UP_TRANSFER_STATE");
        state = setUpTransfer();
        break;
      case State::WAIT_FOR_REPLY:
        cip_update::trace("CipUpdate::runUpdateStateMachine() - WAIT_FOR_REPLY_STATE");
        state = waitForReply();
        break;
      case State::REPLY_RECEIVED:
        cip_update::trace("CipUpdate::runUpdateStateMachine() - REPLY_RECEIVED_STATE");
        state = transferNextBlock();
        break;
      case State::CLOSE:
        break;
    }
  }
  if (error_ == SoftwareUpdatePurpose::SUCCESS) {
    cip_update::trace("CipUpdate::runUpdateStateMachine() - CLOSE_TRANSFER_STATE");
    sendRun();
    sleepMs(runDelayMs());
  }
  // Needed on the error paths too: a descriptor left open would make openCurrentFile() refuse the
  // next attempt.
  closeCurrentFile();
  return error_;
}

CipUpdate::State CipUpdate::startPodUpgrade(const Uid& target) {
  PaxonHandlerZor::instance().sendUpgradeFirmware(port_, target);
  // The fixed wait comes before the polling, so that a link which has not dropped yet is not taken
  // for one that is back. A stop during either wait also ends as CIP_DATALINK_DOWN.
  if (sleepMs(timing_.upgradeWaitMs) && waitForPortState(true)) return State::SET_UP_TRANSFER;
  error_ = SoftwareUpdatePurpose::CIP_DATALINK_DOWN;
  return State::CLOSE;
}

bool CipUpdate::waitForPortState(bool wanted) {
  // Time is counted in poll steps, not read from the clock, so linkPollMs has to be above zero.
  // With a limit of 1000 and steps of 400 the port is polled three times; with a limit of 0, once.
  for (uint64_t counted = 0; counted <= timing_.linkWaitMs;) {
    counted += timing_.linkPollMs;
    if (services_.isPortConnected(port_) == wanted) return true;
    if (!sleepMs(timing_.linkPollMs)) return false;
  }
  return false;
}

CipUpdate::State CipUpdate::setUpTransfer() {
  const int32_t bit = CipPodFiles::nextFile(filesLeft_);
  if (bit == 0) return State::CLOSE;
  resetTransfer();
  selectFile(bit);
  if (!openCurrentFile()) return State::CLOSE;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Drops a late request for the file before. This has to precede send(), as the pod's answer to
    // the init may arrive before send() returns and would be lost.
    pendingRequest_ = cip_update::kNone;
  }
  message_.setInitMessage(file_.initScp);
  send();
  return State::WAIT_FOR_REPLY;
}

// Takes the pending request and clears it, so the next wait needs a new one. Without a request, on
// an error, timeout or stop, the attempt closes with notifiedCode_.
CipUpdate::State CipUpdate::waitForReply() {
  std::unique_lock<std::mutex> hold(mutex_);
  const bool asked = waitFor(hold, timing_.replyWaitMs,
                             [this] { return pendingRequest_ != cip_update::kNone || notified_; });
  State next = State::REPLY_RECEIVED;
  if (asked && pendingRequest_ != cip_update::kNone) {
    currentRequest_ = pendingRequest_;
  } else {
    error_ = notifiedCode_;
    next = State::CLOSE;
  }
  pendingRequest_ = cip_update::kNone;
  return next;
}

CipUpdate::State CipUpdate::transferNextBlock() {
  // Tested before the count is updated: a pod that keeps asking for one sector gets it kMaxRepeats
  // + 2 times before the attempt fails. Requests for sector 5 three times in a row bring the
  // counter to 0, 1 and 2.
  if (repeatCounter_ > kMaxRepeats) {
    error_ = SoftwareUpdatePurpose::CIP_UPDATE_FAILED;
    return State::CLOSE;
  }
  repeatCounter_ = currentRequest_ == lastSectorSent_ ? repeatCounter_ + 1 : 0;
  switch (message_.setSectorTransferMessage(file_.downloadScp, fd_, currentRequest_)) {
    case TransferSendMessage::Sector::kRead:
      send();
      // Progress does not advance for an immediate repeat, while the set below keeps each sector
      // number once, however often it was sent.
      if (currentRequest_ != lastSectorSent_) {
        lastSectorSent_ = currentRequest_;
        ++sectorsSent_;
      }
      fileSectorsSent_.insert(currentRequest_);
      reportProgress();
      return State::WAIT_FOR_REPLY;
    case TransferSendMessage::Sector::kEndOfFile:
      Diag() << "TransferNextBlock() failed! CurrentSectorRequest:" << currentRequest_;
      // The pod ends a file by asking for the sector after the last, but a request far past the
      // end looks the same, so the sectors sent are checked first. The check needs fd_ and must
      // come before the file is closed.
      if (!wholeFileSent()) {
        error_ = SoftwareUpdatePurpose::CIP_UPDATE_FAILED;
        return State::CLOSE;
      }
      closeCurrentFile();
      if (file_.runAfter) {
        sendRun();
        sleepMs(runDelayMs());
        // Changes this object's copy of the row, not the table.
        file_.runAfter = false;
      }
      return State::SET_UP_TRANSFER;
    case TransferSendMessage::Sector::kReadFailed:
      // A file that cannot be read to its end must not pass for a whole one.
      error_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
      return State::CLOSE;
  }
  return State::CLOSE;
}

// Compares the distinct sectors sent with the file's size: 300 bytes make (300 + 127) / 128 = 3
// sectors, so 0, 1 and 2 must all have gone out. Numbers past the end never enter the set, because
// reading them gives kEndOfFile.
bool CipUpdate::wholeFileSent() const {
  struct stat info {};
  if (platform::env().fstat(fd_, info) != 0) return false;
  const int64_t sectorSize = CipPodFiles::kSectorSize;
  const int64_t sectors = (int64_t{info.st_size} + sectorSize - 1) / sectorSize;
  return static_cast<int64_t>(fileSectorsSent_.size()) == sectors;
}

void CipUpdate::selectFile(int32_t bit) { file_ = CipPodFiles::getFileEntry(bit); }

bool CipUpdate::openCurrentFile() {
  if (error_ != SoftwareUpdatePurpose::SUCCESS) return false;
  if (fd_ >= 0) {
    error_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
    Diag() << "CipUpdate::openCurrentFile: fileDescriptor in use: " << fd_;
    return false;
  }
  fd_ = files_.openFile(file_.bit);
  if (fd_ >= 0) return true;
  error_ = SoftwareUpdatePurpose::FAILED_TO_OPEN_FILE;
  Diag() << "CipUpdate::openCurrentFile: failed to open file: " << files_.folder().path() << "/"
         << file_.name << " : " << std::strerror(errno);
  return false;
}

void CipUpdate::closeCurrentFile() {
  if (fd_ < 0) return;
  platform::env().close(fd_);
  fd_ = -1;
}

// kNone is no sector number, so a first request for sector 0 is not counted as a repeat.
void CipUpdate::resetTransfer() {
  repeatCounter_ = 0;
  fileSectorsSent_.clear();
  lastSectorSent_ = cip_update::kNone;
  currentRequest_ = cip_update::kNone;
}

void CipUpdate::initMonitoring(const Uid& pod) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    target_ = pod;
    result_ = SoftwareUpdatePurpose::UNKNOWN_ERROR;  // marked but not run is no success
  }
  const uint64_t total = files_.getTotalSectorCount();
  {
    std::lock_guard<std::mutex> hold(progressMutex_);
    // One step more than there are sectors, reserved for the end of the update: 300 sectors give a
    // maximum of 301, and reportProgress() stops at 300.
    sectorsMax_ = static_cast<int32_t>(total + 1);
    setMaximum(sectorsMax_);
  }
  resetProgress();
}

void CipUpdate::resetProgress() {
  sectorsSent_ = 0;
  std::lock_guard<std::mutex> hold(progressMutex_);
  start();
}

void CipUpdate::reportProgress() {
  std::lock_guard<std::mutex> hold(progressMutex_);
  // 100 % only when the update has ended, however often a pod asks.
  setProgress(std::min(sectorsSent_, sectorsMax_ - 1));
}

// Records the result before done(), as finish() does. It does not stop a running transfer; stop()
// does that.
void CipUpdate::cancel(const Uid& pod) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    target_ = pod;
    result_ = SoftwareUpdateFailCode::CANCELLED;
  }
  std::lock_guard<std::mutex> hold(progressMutex_);
  done();
}

// Unlike cancel(), leaves the progress as it is.
void CipUpdate::setFailed(const Uid& pod, int32_t code) {
  std::lock_guard<std::mutex> hold(mutex_);
  target_ = pod;
  result_ = code;
}

void CipUpdate::stop() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Changed under mutex_, so a waiter between its test of the flag and its wait cannot miss the
    // wake-up.
    stopping_ = true;
  }
  changed_.notify_all();
}

void CipUpdate::notifyError(int32_t code) {
  Diag() << "CipUpdate::notifyError()";
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // A request still pending would win over the error in waitForReply().
    pendingRequest_ = cip_update::kNone;
    notifiedCode_ = code;
    notified_ = true;
  }
  changed_.notify_all();
}

void CipUpdate::requestSector(int32_t sector) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Replaces a request not yet taken; the latest one counts.
    pendingRequest_ = sector;
  }
  changed_.notify_all();
}

// A failed send is only logged: the pod then does not answer, and waitForReply() times out.
void CipUpdate::send() {
  if (!services_.sendToPod(port_, message_.bytes(), message_.length()))
    DIAG_IF(CRITICAL_ERRORS) << "CipUpdate::send: not finished on port 0x" << std::hex << port_;
}

// Goes by the file selected last, which is the one the run message has just started.
uint64_t CipUpdate::runDelayMs() const {
  return file_.bit == CipPodFiles::kBootLoader ? timing_.bootRunMs : timing_.runMs;
}

void CipUpdate::sendRun() {
  message_.setRunMessage();
  send();
}

bool CipUpdate::isStopping() {
  std::lock_guard<std::mutex> hold(mutex_);
  return stopping_;
}

// The condition never holds, so only the deadline or a stop ends the wait; false means stopped.
bool CipUpdate::sleepMs(uint64_t ms) {
  std::unique_lock<std::mutex> hold(mutex_);
  waitFor(hold, ms, [] { return false; });
  return !stopping_;
}

// Call with `hold` locked; it is released only while waiting. The loop tests again after each
// wake-up, since changed_ serves several events and may wake without one. The deadline is in
// clock_ time, which realWait() turns into the time to block. The last ready() lets an answer that
// came right at the deadline or with a stop still count.
template <class Ready>
bool CipUpdate::waitFor(std::unique_lock<std::mutex>& hold, uint64_t ms, Ready ready) {
  const uint64_t deadline = clock_.nowMs() + ms;
  while (!ready() && !stopping_) {
    const uint64_t now = clock_.nowMs();
    if (now >= deadline) break;
    changed_.wait_for(hold, clock_.realWait(deadline - now));
  }
  return ready();
}
