/*
 * Polls pods over a serial link, one request and one answer at a time. sendAppPacket and sendQuery
 * put a payload into the inherited frame buffer and call exchange, which numbers and wraps it;
 * msgSend then repeats the frame until an answer is accepted or the attempts run out. Buffer,
 * sequence table and attempt state are shared by these steps, so both entry points hold
 * exchangeLock_ around them. openDevice must have succeeded before an exchange, and closeDevice
 * ends the use of the board.
 */
#include "matrixapp/link/BDTPMaster.h"

#include <fcntl.h>

#include <cstring>
#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/db/EepromHandler.h"
#include "matrixapp/link/DeviceComms.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

namespace {

constexpr uint64_t kShortWriteBackoffMs = 20;

}  // namespace

BDTPMaster::BDTPMaster(uint32_t ports, ControllerQueue& receiveQueue, EepromHandler& eeprom)
    : ports_(ports), receiveQueue_(receiveQueue), eeprom_(eeprom) {
  sequences_.fill(kFirstSequence);
}

BDTPMaster::~BDTPMaster() {
  // Gives the descriptor and the board back if the caller left the device open.
  if (isOpen()) closeDevice();
  DIAG_IF(BDTP_ALL) << "AckOtherCount = " << std::hex << ackOtherCount_;
}

size_t BDTPMaster::sequenceIndex(int port) const {
  // 42 ports run past 32 on one master; otherwise a master serves at most 32.
  unsigned offset = static_cast<unsigned>(port - kFirstServerPort);
  // Offset 40 has its own entry, 40, on a 42-port master but shares entry 8 on any other. The last
  // modulo keeps the index inside the array, even for a port below the first, whose offset wraps
  // to a large number.
  return (ports_ == 42 ? offset % 256 : offset % 32) % kSequences;
}

uint8_t BDTPMaster::portSequence(int port) const {
  ScopedLock hold(exchangeLock_);
  return sequences_[sequenceIndex(port)];
}

bool BDTPMaster::openDevice(const std::string& deviceName, int readTimeout, int writeTimeout,
                            int board) {
  platform::Env& env = platform::env();
  deviceName_ = deviceName;
  board_ = board;
  fd_ = DeviceComms::instance().dlOpen(deviceName, O_RDWR, board);
  if (fd_ < 0) {
    DIAG_IF(CRITICAL_ERRORS) << " BDTPMaster::openDevice() - " << deviceName << "failed!";
    return false;
  }
  // The text is built straight after the failing call, so that errno is read before tracing and
  // closing can change it.
  std::string failure;
  if (env.ioctlValue(fd_, platform::req::kLinkSetReadTimeout,
                     static_cast<unsigned long>(readTimeout)) < 0) {
    failure = "BDTPMaster::openDevice() - ioctl READ failed: " + std::to_string(errno);
  } else if (env.ioctlValue(fd_, platform::req::kLinkSetWriteTimeout,
                            static_cast<unsigned long>(writeTimeout)) < 0) {
    failure = std::string(" BDTPMaster::openDevice() - ") +
              " ioctl WRITE failed:" + std::to_string(errno);
  }
  if (failure.empty()) return true;
  DIAG_IF(CRITICAL_ERRORS) << failure;
  // A false result never leaves the device open, so the caller has nothing to close.
  closeDevice();
  return false;
}

bool BDTPMaster::closeDevice() {
  if (fd_ < 0) return false;
  bool closed = DeviceComms::instance().dlClose(fd_, board_) == 0;
  // Cleared even when closing failed, so a second call returns false instead of closing a number
  // that may meanwhile belong to another file.
  fd_ = -1;
  if (!closed) DIAG_IF(CRITICAL_ERRORS) << " BDTPMaster::closeDevice() - failed! ";
  return closed;
}

bool BDTPMaster::sendAppPacket(const QueuedMessage& message, int port) {
  const uint16_t length = static_cast<uint16_t>(message.size & 0xFFFF);
  // A missing or oversized packet sends no frame but still takes the failure path below, with
  // trace and counter.
  bool fits = message.bytes != nullptr && fitsInFrame(message.bytes.get(), length);
  bool sent = false;
  {
    ScopedLock hold(exchangeLock_);
    if (!hold.locked()) return false;
    if (fits) {
      std::memcpy(payloadBuffer(), message.bytes.get(), length);
      lastPacketLength_ = length;
      exchange(BdtpFrameType::ApplicationMessage, length, port);
      // done_ is guarded by the lock, so it is copied here; tracing and the EEPROM write then run
      // without holding it.
      sent = done_;
    }
  }
  if (sent) return true;
  if (Debug::on(CRITICAL_ERRORS)) {
    Diag() << "BDTPMaster::sendAppPacket() - failed to send to PortNum:" << std::hex << port;
    hexDumpPackets(CRITICAL_ERRORS, "Pkt", message.bytes.get(), message.bytes ? length : 0);
    Diag() << "BDTPMaster::sendAppPacket() - msgSend tried 4 times";
  }
  eeprom_.incrementCounter(EepromHandler::LINK_FAILURE_COUNTER);
  lastResult_ = BdtpResult::Failed;
  return false;
}

uint16_t BDTPMaster::sendQuery(int port) {
  ScopedLock hold(exchangeLock_);
  if (!hold.locked()) return 0;
  uint16_t answer = exchange(BdtpFrameType::MasterQuery, makeQuery(payloadBuffer()), port);
  // done_ decides, not the length: an empty answer also returns 0 but keeps its own result, while
  // no answer is recorded as Failed.
  if (done_) return answer;
  lastResult_ = BdtpResult::Failed;
  return 0;
}

uint16_t BDTPMaster::exchange(BdtpFrameType type, uint16_t payloadLength, int port) {
  done_ = false;
  attempts_ = 0;
  lastResult_ = BdtpResult::None;
  answeredWithPacket_ = false;
  // A reference, so the advance stays in the table even if the exchange fails. It happens once per
  // exchange, which gives all attempts the same number.
  uint8_t& sequence = sequences_[sequenceIndex(port)];
  nextSequenceNumber(sequence);
  setSequenceNumber(sequence);
  uint16_t frameLength = wrap(type, payloadLength);
  // Without a frame done_ stays false, which the callers take as failure.
  return frameLength == 0 ? 0 : msgSend(frameLength, port);
}

uint16_t BDTPMaster::msgSend(uint16_t frameLength, int port) {
  if (attempts_ >= kAttempts || done_) return 0;
  // The answer is read into the buffer the frame was sent from, so each retry has to restore the
  // frame from this copy.
  std::memcpy(retryCopy_.data(), frameBuffer(), frameLength);
  uint16_t answer = 0;
  // The loop relies on attemptExchange counting each attempt for which it returns nothing.
  for (bool first = true; attempts_ < kAttempts && !done_; first = false) {
    if (!first) std::memcpy(frameBuffer(), retryCopy_.data(), frameLength);
    if (std::optional<uint16_t> length = attemptExchange(frameLength, port)) {
      done_ = true;
      answer = *length;
    }
  }
  return answer;
}

std::optional<uint16_t> BDTPMaster::attemptExchange(uint16_t frameLength, int port) {
  if (sendBdtpPacket(frameLength) != frameLength) {
    ++attempts_;
    DIAG_IF(BDTP_ERRORS) << " " << timeStamp()
                         << "BDTPMaster::msgSend() - incorrect number of bytes tx on " << port
                         << " Retry " << unsigned(attempts_);
    // A failed write can return at once; without the pause the four attempts could be over before
    // the link recovers.
    platform::env().sleepMs(kShortWriteBackoffMs);
    return std::nullopt;
  }
  ++packetNumber_;
  uint16_t received = receiveBdtpPacket2(static_cast<uint16_t>(kMaxFrameLength));
  if (received == 0) {
    ++attempts_;
    DIAG_IF(BDTP_WARNINGS) << " " << timeStamp() << "BDTPMaster::msgSend() - No Response from "
                           << port << " Retry " << unsigned(attempts_) << " 0n Packet Number "
                           << packetNumber_;
    return std::nullopt;
  }
  uint16_t length = verifyAndUnwrap(received);
  if (!valid()) {
    ++attempts_;
    if (Debug::on(BDTP_ERRORS)) {
      Diag() << "BDTPMaster::msgSend() - Rcd pkt checksum error! "
             << " Sequence Num = 0x" << std::hex << unsigned(sentHeader());
      Diag() << "BDTPMaster::msgSend() - Rcd pkt is " << printBytes(length, payloadBuffer());
    }
    return std::nullopt;
  }
  procDataReceived(length, port);
  // Only AckInvalid leads to another attempt here. Codes such as AckRetry and AckIdle end the
  // exchange and are left to the caller through lastResult_.
  if (lastResult_ == BdtpResult::Invalid) {
    ++attempts_;
    DIAG_IF(BDTP_WARNINGS) << " " << timeStamp() << " BDTPMaster::msgSend() - Ack Invalid Rx on "
                           << port << " Retry " << unsigned(attempts_) << " 0n Packet Number "
                           << packetNumber_;
    return std::nullopt;
  }
  return length;
}

void BDTPMaster::procDataReceived(uint16_t payloadLength, int port) {
  switch (frameType()) {
    case BdtpFrameType::ApplicationMessage:
      acceptPacket(payloadLength, port);
      break;
    case BdtpFrameType::Acknowledge:
      takeAck(port);
      break;
    default:
      DIAG_IF(BDTP_ERRORS) << "BDTPMaster::procDataReceived: unknown data/unknown status on "
                           << port << printBytes(payloadLength, payloadBuffer());
      break;
  }
}

void BDTPMaster::acceptPacket(uint16_t payloadLength, int port) {
  // Built before the acknowledge, because makeAck writes into the payload buffer that still holds
  // the packet.
  auto message = std::make_unique<QueuedMessage>(payloadBuffer(), payloadLength, port);
  sendBdtpPacket(wrap(BdtpFrameType::Acknowledge, makeAck(payloadBuffer(), BdtpAckCode::AckOk)));
  lastResult_ = BdtpResult::Ok;
  answeredWithPacket_ = true;
  if (!receiveQueue_.put(std::move(message))) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPMaster::procDataReceived() Unable to Q rcd App Pkt";
  }
}

void BDTPMaster::takeAck(int port) {
  // The acknowledge code is the fourth byte of the payload.
  switch (static_cast<BdtpAckCode>(payloadBuffer()[3])) {
    case BdtpAckCode::AckOk:
      lastResult_ = BdtpResult::Ok;
      break;
    case BdtpAckCode::AckRetry:
      lastResult_ = BdtpResult::Retry;
      DIAG_IF(BDTP_ERRORS) << "BDTPMaster::procDataRcd Ack Recd = Retry on port 0x" << std::hex
                           << port;
      break;
    case BdtpAckCode::AckIdle:
      lastResult_ = BdtpResult::Idle;
      break;
    case BdtpAckCode::AckInvalid:
      lastResult_ = BdtpResult::Invalid;
      DIAG_IF(BDTP_ERRORS) << "BDTPMaster::procDataRcd Ack Recd = Invalid";
      break;
    default:
      ++ackOtherCount_;
      lastResult_ = BdtpResult::Other;
      break;
  }
}
