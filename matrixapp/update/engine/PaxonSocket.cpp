/*
 * Joins callers to one device thread through two queues. send() only queues a packet; when a poll
 * arrives, handlePoll() takes it, writes it and keeps it in current_ until Ack Ok comes or its
 * attempts run out. In the other direction run() decodes a frame with receiveInternal(), hands it
 * to the handler of the current state, and a clone of each new application message goes to the
 * receive queue for receive(). Callers never touch state_ or current_; hasPendingTraffic() reads
 * the atomic holdsCurrent_ instead.
 */
#include "matrixapp/update/engine/PaxonSocket.h"

#include <utility>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "matrixapp/base/Debug.h"
#include "matrixapp/base/UnitClock.h"
#include "matrixapp/sync/SimpleThread.h"
#include "matrixapp/update/engine/BdtpInvalidChecksumException.h"
#include "matrixapp/update/engine/BdtpOutOfBandMessage.h"

using classlib::InterruptedIoException;
using classlib::IoException;
using classlib::String;
using classlib::Throwable;

namespace {

// "/dev/dlin": the server side, where the switch would be the master.
constexpr int kRoleIndex = 7;

}  // namespace

PaxonSocket::PaxonSocket(const String& deviceName, const classlib::CorvaneUid& ownUnitId)
    : ownUnitId_(unitIdBytes(ownUnitId)), socket_(new BdtpSocket(deviceName)) {
  packetIn_ = socket_->getInputStream();
  packetOut_ = socket_->getOutputStream();
  // Index 7 holds 'i' in "/dev/dlin0" and 'o' in "/dev/dlout0".
  master_ = deviceName.charAt(kRoleIndex) == 'i';
  socket_->setReadTimeout(kReadTimeoutMs);
  socket_->flushInput();
  // Starts the thread after the streams and the read time-out are set, because run() uses them at
  // once. A throw before this point leaves no thread to join.
  if (createThread(&thread_, &PaxonSocket::threadEntry, this) != 0) {
    throw new classlib::RuntimeException("PaxonSocket<init>: failed to create native thread");
  }
  threadStarted_ = true;
}

PaxonSocket::~PaxonSocket() {
  try {
    close();
  } catch (Throwable* e) {
    // A destructor must not let an exception out, and this one is owned by its catcher.
    delete e;
  }
}

void PaxonSocket::checkStatus() const {
  if (closed_) throw new IoException("PaxonSocket::checkStatus");
}

void PaxonSocket::send(std::unique_ptr<BdtpPacket> packet) {
  checkStatus();
  if (!sendQueue_.put(std::move(packet))) throw new InterruptedIoException("PaxonSocket::send");
}

std::unique_ptr<BdtpPacket> PaxonSocket::receive() {
  checkStatus();
  // Read once, so that the test and the sum below use the same value if another thread changes the
  // time-out.
  const int timeoutMs = receiveTimeoutMs_;
  std::optional<uint64_t> deadline;
  if (timeoutMs != kNoTimeout) {
    // A time-out of 1000 gives now + 1000. A value such as -5 counts as 0, since cast to uint64_t
    // it would become a huge number; kNoTimeout leaves the deadline unset.
    deadline = UnitClock::platform().nowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  }
  std::unique_ptr<BdtpPacket> packet = receiveQueue_.take(deadline);
  if (!packet) throw new InterruptedIoException("PaxonSocket::receive");
  return packet;
}

std::unique_ptr<BdtpPacket> PaxonSocket::receive(int timeoutMs) {
  // The new time-out stays in force for later receive() calls.
  setReceiveTimeout(timeoutMs);
  return receive();
}

void PaxonSocket::setMaxNumberOfSendAttempts(int n) {
  if (n <= 0)
    throw new classlib::IllegalArgumentException("PaxonSocket::setMaxNumberOfSendAttempts");
  maxSendAttempts_ = n;
}

bool PaxonSocket::hasPendingTraffic() const {
  // The queues first: the thread marks a packet as current before it takes
  // it from the send queue, so one that moves is seen in one place or the
  // other.
  return !sendQueue_.isEmpty() || !receiveQueue_.isEmpty() || holdsCurrent_;
}

void PaxonSocket::close() {
  // The exchange lets exactly one caller through, so the thread is joined once even when two
  // threads close together.
  if (closed_.exchange(true)) return;
  stopped_ = true;
  receiveQueue_.close();
  sendQueue_.close();
  if (threadStarted_) {
    threadStarted_ = false;
    pthread_join(thread_, nullptr);
  }
  // Only after the join: the thread uses packetIn_ and packetOut_, which belong to this socket. If
  // this throws, the thread has already ended.
  socket_->close();
}

void* PaxonSocket::threadEntry(void* socket) {
  static_cast<PaxonSocket*>(socket)->run();
  return nullptr;
}

void PaxonSocket::run() {
  state_ = kStandardReceive;
  try {
    socket_->flushInput();
  } catch (Throwable* e) {
    DIAG_IF(CRITICAL_ERRORS) << "PaxonSocket::run: " << e->toString().toCharArray().get();
    delete e;
    return;
  }
  // One packet object is refilled for every frame, so a handler that keeps a message must clone
  // it.
  BdtpPacket packet;
  while (!stopped_) {
    try {
      if (!receiveInternal(packet)) return;
      if (state_ == kWaitForAcknowledge) {
        handleWaitForAcknowledgeState(packet);
      } else {
        handleStandardReceiveState(packet);
      }
    } catch (InterruptedIoException* e) {
      // A device write that failed: a receiver waiting for an answer to it
      // hears at once.
      delete e;
      receiveQueue_.interruptWaiters();
    } catch (Throwable* e) {
      // Any other library exception costs only the frame in hand; the loop goes on with the next.
      delete e;
    }
  }
}

bool PaxonSocket::receiveInternal(BdtpPacket& packet) {
  while (!stopped_) {
    try {
      const int n = packetIn_->read(receiveBuffer_, sizeof receiveBuffer_);
      classlib::ByteArrayInputStream content(receiveBuffer_, n);
      packet.readFrom(&content);
      return true;
    } catch (BdtpInvalidChecksumException* e) {
      const int sequenceNumber = e->getSequenceNumber();
      delete e;
      // A failing write here is not caught by the handler below, which covers the try block alone;
      // it leaves this method and reaches run().
      sendAcknowledge(sequenceNumber, BdtpAcknowledge::kAckInvalid);
    } catch (IoException* e) {
      // A read time-out, a framing or device error: on to the next frame.
      delete e;
    }
  }
  return false;
}

void PaxonSocket::handleStandardReceiveState(const BdtpPacket& packet) {
  switch (packet.getType()) {
    case BdtpPacket::kPoll:
      handlePoll(packet);
      break;
    case BdtpPacket::kOutOfBandMessage:
      handleOutOfBand(packet);
      break;
    case BdtpPacket::kApplicationMessage:
      handleApplicationMessage(packet);
      break;
    default:  // acknowledges: nothing waits for one
      break;
  }
}

void PaxonSocket::handleWaitForAcknowledgeState(const BdtpPacket& packet) {
  switch (packet.getType()) {
    case BdtpPacket::kPoll:
      handlePollWhileWaiting(packet);
      break;
    case BdtpPacket::kAcknowledge:
      handleAcknowledgeWhileWaiting(packet);
      break;
    default:
      // Messages and queries are served while a packet waits, and state_ stays
      // kWaitForAcknowledge.
      handleStandardReceiveState(packet);
      break;
  }
}

void PaxonSocket::dropCurrent() {
  current_.reset();
  holdsCurrent_ = false;
}

void PaxonSocket::handlePoll(const BdtpPacket& poll) {
  dropCurrent();
  state_ = kStandardReceive;
  if (sendQueue_.isEmpty()) {
    sendAcknowledge(poll.getSequenceNumber(), BdtpAcknowledge::kAckIdle);
    return;
  }
  holdsCurrent_ = true;
  current_ = sendQueue_.poll();
  // Numbered once, when first taken; a repeat is written with this same number, whatever the later
  // poll carries.
  current_->setSequenceNumber(poll.getSequenceNumber());
  sendMessage();
}

void PaxonSocket::handlePollWhileWaiting(const BdtpPacket& poll) {
  // With 3 attempts the first send leaves 2 retries. The next two polls repeat the packet, and the
  // one after finds 0 and goes to handlePoll(), which drops it and answers with the next queued
  // packet or Ack Idle.
  if (retriesLeft_ > 0) {
    sendRetryMessage();
  } else {
    handlePoll(poll);
  }
}

void PaxonSocket::handleAcknowledgeWhileWaiting(const BdtpPacket& acknowledge) {
  // Its sequence number is not compared: the station acknowledges what it
  // was last given.
  if (acknowledge.getCommandCode() != BdtpAcknowledge::kAckOk) return;
  // Reached for Ack Ok alone; after any other code the packet stays held and the next poll decides
  // on it.
  dropCurrent();
  state_ = kStandardReceive;
}

void PaxonSocket::sendMessage() {
  // The first write is itself an attempt, so a limit of 1 means no repeats.
  retriesLeft_ = maxSendAttempts_ - 1;
  // Waiting before the write: a packet whose write fails counts the attempt
  // and is repeated on the next poll, not dropped.
  state_ = kWaitForAcknowledge;
  current_->writeTo(packetOut_);
}

void PaxonSocket::sendRetryMessage() {
  // Counted before the write, so a write that throws still uses up an attempt and a failing device
  // cannot hold the packet for ever.
  --retriesLeft_;
  current_->writeTo(packetOut_);
}

void PaxonSocket::handleApplicationMessage(const BdtpPacket& message) {
  const int sequenceNumber = message.getSequenceNumber();
  // If 5 was the last number acknowledged, a message numbered 5 gets Ack Retry and is not queued
  // again.
  if (sequenceNumber == lastAcknowledged_) {
    sendAcknowledge(sequenceNumber, BdtpAcknowledge::kAckRetry);
    return;
  }
  sendAcknowledge(sequenceNumber, BdtpAcknowledge::kAckOk);
  // Queued after the acknowledge is written: if that write throws, the message is not queued, and
  // its repeat can still be taken as new.
  receiveQueue_.put(std::unique_ptr<BdtpPacket>(message.clone()));
}

void PaxonSocket::handleOutOfBand(const BdtpPacket& message) {
  if (message.getCommandCode() == BdtpOutOfBandMessage::kUnitIdQuery) {
    sendPayloadAcknowledge(message.getSequenceNumber());
  }
}

void PaxonSocket::sendAcknowledge(int sequenceNumber, int code) {
  acknowledgeBuffer_ = BdtpAcknowledge(sequenceNumber, code);
  acknowledgeBuffer_.writeTo(packetOut_);
  // Stored only once the write has succeeded, so a number whose acknowledge failed is not recorded
  // as answered.
  lastAcknowledged_ = sequenceNumber;
}

void PaxonSocket::sendPayloadAcknowledge(int sequenceNumber) {
  acknowledgeBuffer_ = BdtpAcknowledge(sequenceNumber, BdtpAcknowledge::kAckPayload,
                                       ownUnitId_.data(), static_cast<int>(ownUnitId_.size()));
  acknowledgeBuffer_.writeTo(packetOut_);
  lastAcknowledged_ = sequenceNumber;
}
