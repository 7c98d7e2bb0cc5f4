/*
 * Turns the due jobs of a scheduler into frame exchanges with server pods, and each result into
 * the port's next job. A job with a message is sent as a packet and one without is a poll; the
 * device is open for that exchange alone. A packet queued with an id hands the id on to the poll
 * that follows it, and the answer to that poll wakes the waiting caller. Ids are registered,
 * completed and cleared under pendingIoLock_, so a waiter cannot miss the change between its test
 * and its wait.
 */
#include "matrixapp/link/LumoOutportTxRx.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "matrixapp/base/Debug.h"
#include "matrixapp/link/PortConnectivity.h"
#include "platform/Env.h"

namespace {

constexpr uint8_t kRouteRequest = 0x50;
constexpr uint8_t kRouteUnlock = 0x55;
constexpr uint8_t kRouteRemove = 0x56;
constexpr uint8_t kRoutePod = 0x57;
constexpr uint8_t kRouteAdd = 0x58;
constexpr uint8_t kConfigure = 0xC0;
constexpr uint8_t kControl = 0x45;
constexpr uint8_t kToneSequenceRequest = 0x43;
constexpr uint8_t kTransferSend = 0x06;
constexpr uint8_t kTransferWithoutAnswer = 20;  // TransferSend byte 8

// Reads 0 past the end, so callers need no length check: 0 is none of the command codes above.
uint8_t byteAt(const QueuedMessage& message, int32_t index) {
  return message.bytes && index < message.size ? message.bytes[index] : 0;
}

bool serverPortConnected(PortNumber port) { return PortConnectivity::instance().isConnected(port); }

}  // namespace

LumoOutportTxRx::LumoOutportTxRx(uint32_t ports, ControllerQueue& receiveQueue,
                                 EepromHandler& eeprom, PortScheduler::Clock clock,
                                 ConnectivityCheck isConnected)
    : master_(ports, receiveQueue, eeprom),
      scheduler_(std::move(clock)),
      isConnected_(isConnected ? std::move(isConnected) : ConnectivityCheck(serverPortConnected)) {}

LumoOutportTxRx::~LumoOutportTxRx() {
  // run() returns only when getNextJob() gives false, so the scheduler is shut down before the
  // wait for the thread.
  scheduler_.shutdown();
  waitForRunToEnd();
  // Waiters return at once and leave before the members they use are gone.
  MutexLock hold(pendingIoLock_);
  closing_ = true;
  pendingIoDone_.notify_all();
  while (pendingIoWaiters_ != 0) hold.wait(pendingIoDone_);
}

std::string LumoOutportTxRx::deviceNameOf(int port) {
  return validPort(port) ? "/dev/dlin" + std::to_string(port - kFirstPort) : "";
}

void LumoOutportTxRx::reset(int board) {
  board_ = board;
  master_.clearBuffers();
}

bool LumoOutportTxRx::isPriorityPacket(const QueuedMessage& message) {
  switch (byteAt(message, 3)) {
    case kRouteRequest:
    case kRouteUnlock:
    case kRouteRemove:
    case kRoutePod:
    case kRouteAdd:
    case kConfigure:
      return message.size > 3;
    default:
      return false;
  }
}

// An answer is the default. A TransferSend too short to have a byte 8 reads as 0 there and so
// still expects one.
bool LumoOutportTxRx::expectsAnswer(const QueuedMessage& message) {
  uint8_t command = byteAt(message, 3);
  if (command == kControl || command == kToneSequenceRequest) return false;
  return !(command == kTransferSend && byteAt(message, 8) == kTransferWithoutAnswer);
}

// --- Queueing from other threads ------------------------------------------------

bool LumoOutportTxRx::queueBytes(int port, uint16_t length, const uint8_t* bytes) {
  if (!validPort(port) || bytes == nullptr || !BDTPTransport::fitsInFrame(bytes, length))
    return false;
  auto message = std::make_unique<QueuedMessage>(bytes, length, port);
  // The scheduler counts ports from 0: port 130 is index 1.
  uint32_t index = static_cast<uint32_t>(port - kFirstPort);
  if (isPriorityPacket(*message)) {
    scheduler_.addPriorityJob(index, std::move(message));
  } else {
    scheduler_.addDataJob(index, std::move(message));
  }
  return true;
}

uint32_t LumoOutportTxRx::queueBytesWithMessageId(int port, const uint8_t* bytes, uint16_t length) {
  if (!validPort(port) || bytes == nullptr || !BDTPTransport::fitsInFrame(bytes, length)) return 0;
  uint32_t index = static_cast<uint32_t>(port - kFirstPort);
  // Held over both steps, so clearPort() cannot fall between them and leave a job whose id is no
  // longer pending.
  MutexLock hold(pendingIoLock_);
  uint32_t id = scheduler_.nextMessageId();
  // Registered before the job is added: the polling thread may take the job at once, and without
  // the id it would treat it as an ordinary packet and wake nobody.
  scheduler_.registerMessageId(index, id);
  scheduler_.addJobWithMessageId(index, std::make_unique<QueuedMessage>(bytes, length, port), id);
  return id;
}

bool LumoOutportTxRx::waitForPendingIoDone(int port, uint32_t messageId, int limitMs) {
  if (messageId == 0) {
    writeDiagLine("LumoOutportTxRx::waitForPendingIoDone: invalid message ID");
    return false;
  }
  if (!validPort(port)) return false;
  uint32_t index = static_cast<uint32_t>(port - kFirstPort);
  // The limit is in unit time, but the deadline runs on steady_clock, so it is converted to real
  // time.
  auto limit =
      std::chrono::microseconds(platform::env().realMicros(static_cast<uint64_t>(limitMs)));
  const auto deadline = std::chrono::steady_clock::now() + limit;
  MutexLock hold(pendingIoLock_);
  ++pendingIoWaiters_;
  bool done = false;
  // Tested before the first wait, since the answer may have come between queueing and this call.
  // Tested again after each wake-up, since all ports share one condition variable.
  while (!(done = closing_ || !scheduler_.isPendingIo(index, messageId))) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    hold.waitFor(pendingIoDone_, deadline - now);
  }
  // The last waiter to leave wakes the destructor, which waits on the same condition variable for
  // the count to reach 0.
  if (--pendingIoWaiters_ == 0 && closing_) pendingIoDone_.notify_all();
  // Shutdown ends the loop with done true as well, so it is told apart here and reported as false.
  if (closing_) return false;
  if (!done) {
    // Once the id is cleared, a poll still carrying it is handled as an ordinary one when its
    // answer comes late.
    scheduler_.completePendingIo(index, messageId);
    DIAG_IF(CRITICAL_ERRORS) << "LumoOutportTxRx::waitForPendingIoDone: no answer from port 0x"
                             << std::hex << port << " in time";
  }
  return done;
}

int LumoOutportTxRx::pendingIoWaiters() {
  MutexLock hold(pendingIoLock_);
  return pendingIoWaiters_;
}

bool LumoOutportTxRx::setPortConnectedStatus(int port, uint8_t family) {
  if (!validPort(port)) return false;
  uint32_t index = static_cast<uint32_t>(port - kFirstPort);
  // Comes first because it also drops keep-polling, which the next line may set again. For an
  // empty port nothing is scheduled afterwards, so it stays unpolled.
  clearPort(index);
  setKeepPolling(port, family == kFamilySwitch);
  if (family == kFamilySwitch) {
    scheduler_.addDelayedPoll(index, kKeepPollingMs);
  } else if (family == kFamilyServerPod) {
    scheduler_.addDelayedPoll(index, kFirstBackoffMs);
  }
  return true;
}

void LumoOutportTxRx::setKeepPolling(int port, bool on) {
  if (!validPort(port)) return;
  uint64_t bit = uint64_t{1} << (port - kFirstPort);
  MutexLock hold(keepPollingLock_);
  keepPollingBits_ = on ? keepPollingBits_ | bit : keepPollingBits_ & ~bit;
}

bool LumoOutportTxRx::keepPolling(uint32_t index) const {
  MutexLock hold(keepPollingLock_);
  // One bit for each port: port 192 is index 63, the top bit. The range test keeps the shift below
  // the width of the word.
  return index < 64 && ((keepPollingBits_ >> index) & 1);
}

void LumoOutportTxRx::clearPort(uint32_t index) {
  // Done before pendingIoLock_ is taken, so keepPollingLock_ is never taken inside it here.
  setKeepPolling(kFirstPort + static_cast<int>(index), false);
  MutexLock hold(pendingIoLock_);
  scheduler_.clearPort(index);
  // Waiters on this port find their id gone and return true; those on other ports go back to
  // waiting.
  pendingIoDone_.notify_all();
}

void LumoOutportTxRx::completePendingIo(uint32_t index, uint32_t messageId) {
  MutexLock hold(pendingIoLock_);
  if (scheduler_.completePendingIo(index, messageId)) pendingIoDone_.notify_all();
}

void LumoOutportTxRx::printJobs() const { scheduler_.printJobs(); }

// --- The polling thread ------------------------------------------------------------

void LumoOutportTxRx::run() {
  PortScheduler::JobInfo job;
  while (scheduler_.getNextJob(job)) {
    serveJob(job);
    // Frees what is left of the served job before the thread blocks again, and avoids reusing a
    // job that was moved from.
    job = PortScheduler::JobInfo();
  }
}

void LumoOutportTxRx::serveJob(PortScheduler::JobInfo& job) {
  if (job.message) {
    processData(job);
  } else {
    processQuery(job);
  }
}

bool LumoOutportTxRx::openDevice(int port) {
  return master_.openDevice(deviceNameOf(port), BDTPMaster::kReadTimeout, BDTPMaster::kWriteTimeout,
                            board_);
}

void LumoOutportTxRx::processQuery(PortScheduler::JobInfo& job) {
  const int port = kFirstPort + static_cast<int>(job.portIndex);
  if (!openDevice(port)) {
    // A failed open tells nothing about the pod, so the job goes back whole and does not count as
    // a silent poll.
    scheduler_.reschedule(std::move(job));
    return;
  }
  master_.sendQuery(port);
  // Closing gives back the board lock before the answer is handled; the result is read from
  // master_ afterwards.
  master_.closeDevice();
  if (scheduler_.isPendingIo(job.portIndex, job.messageId)) {
    handleMasterQueryResponseNotify(job);
  } else {
    handleMasterQueryResponse(job);
  }
}

void LumoOutportTxRx::handleMasterQueryResponse(const PortScheduler::JobInfo& job) {
  const uint32_t index = job.portIndex;
  if (master_.lastResult() == BdtpResult::Failed) {
    if (isConnected_(kFirstPort + static_cast<int>(index))) {
      DIAG_IF(BDTP_ERRORS)
          << "LumoOutportTxRx::handleMasterQueryResponse - Slave did not respond - still "
             "connected so schedule a MQ for 1000ms";
      scheduler_.addDelayedPoll(index, kSilentPodPollMs);
    } else {
      // No poll is scheduled on this path, so the port rests until setPortConnectedStatus() or a
      // queued packet starts it again.
      DIAG_IF(BDTP_ERRORS)
          << "LumoOutportTxRx::handleMasterQueryResponse - Slave did not respond - it was "
             "disconnected";
    }
    return;
  }
  if (master_.answeredWithPacket()) {
    scheduler_.addDelayedPoll(index, kDataPollMs);
  } else if (keepPolling(index)) {
    if (job.priorityExpireTime != 0) {
      // The same expiry is passed on, so idle answers do not lengthen the window: one that ends at
      // 55000 still ends there after any number of polls.
      scheduler_.addPriorityPoll(index, kDataPollMs, job.priorityExpireTime);
    } else {
      scheduler_.addDelayedPoll(index, kKeepPollingMs);
    }
  } else {
    // An immediate poll has delay 0 and counts as 100, so the next comes after 200 ms. From 25600
    // the double, 51200, is cut to 30000.
    int32_t from = std::max(job.delay, kDataPollMs);
    scheduler_.addDelayedPoll(index, std::min(from * 2, kMaxBackoffMs));
  }
}

void LumoOutportTxRx::handleMasterQueryResponseNotify(const PortScheduler::JobInfo& job) {
  const uint32_t index = job.portIndex;
  if (master_.lastResult() == BdtpResult::Failed) {
    if (isConnected_(kFirstPort + static_cast<int>(index))) {
      DIAG_IF(BDTP_ERRORS)
          << "LumoOutportTxRx::handleMasterQueryResponseNotify - Slave did not respond - "
             "still connected so schedule a MQ for 1000ms";
      // The id is not completed here: a pod that is plugged in but silent leaves its caller
      // waiting.
      scheduler_.addDelayedPoll(index, kSilentPodPollMs);
    } else {
      DIAG_IF(BDTP_ERRORS)
          << "LumoOutportTxRx::handleMasterQueryResponseNotify - Slave did not respond - it "
             "was disconnected";
      // With no pod left to answer, clearing the port releases the caller now and not at its
      // limit.
      clearPort(index);
    }
    return;
  }
  // Whatever the pod answered, the waiter is released and the pod, which is
  // alive, stays polled.
  completePendingIo(index, job.messageId);
  handleMasterQueryResponse(job);
}

void LumoOutportTxRx::processData(PortScheduler::JobInfo& job) {
  const uint32_t index = job.portIndex;
  const int port = kFirstPort + static_cast<int>(index);
  if (!openDevice(port)) {
    scheduler_.reschedule(std::move(job));
    return;
  }
  master_.sendAppPacket(*job.message, port);
  master_.closeDevice();
  const bool answer = expectsAnswer(*job.message);
  if (scheduler_.isPendingIo(index, job.messageId)) {
    if (answer) {
      // With the id on the poll, processQuery() finds it pending and takes the path that wakes the
      // caller.
      scheduler_.addPollWithMessageId(index, job.messageId);
    } else {
      // No answer will come for this packet, so the caller is released as soon as the exchange is
      // over.
      completePendingIo(index, job.messageId);
    }
  } else if (answer) {
    if (isPriorityPacket(*job.message)) {
      // The window counts from the end of this exchange: at 53000 it is set to expire at 58000.
      scheduler_.addPriorityPoll(index, kDataPollMs, scheduler_.now() + kPriorityWindowMs);
    } else {
      scheduler_.addPoll(index);
    }
  }
  job.message.reset();  // zeroes the bytes
}
