/*
 * Answers one user station over a link device, one received frame at a time. slaveDaemon() opens
 * the device and calls serveNextFrame() in a loop, which receives, unwraps and checks a frame and
 * then picks the answer by its type. Received and sent frames share the frame and payload buffers
 * of BDTPTransport, so what is needed from a frame must be read or copied before sendAck() or
 * sendNextPacket() builds the answer. LinkState lives in slaveDaemon() and decides, with the
 * sequence numbers, whether a frame is new or a repeat.
 */
#include "matrixapp/link/BDTPSlave.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "platform/DeviceRequests.h"
#include "platform/Env.h"

namespace {

// Closes the device however the daemon ends (cancellation unwinds).
class DeviceCloser {
 public:
  explicit DeviceCloser(BDTPSlave& slave) : slave_(slave) {}
  ~DeviceCloser() { slave_.closeDevice(); }
  DeviceCloser(const DeviceCloser&) = delete;
  DeviceCloser& operator=(const DeviceCloser&) = delete;

 private:
  BDTPSlave& slave_;
};

}  // namespace

BDTPSlave::BDTPSlave(const std::string& deviceName, int port, ControllerQueue& receiveQueue)
    : BDTPTransport(deviceName),
      port_(port),
      receiveQueue_(receiveQueue),
      txQueue_(kTxSlots, static_cast<uint16_t>(kBufferSize)) {
  txQueue_.clear();
}

BDTPSlave::~BDTPSlave() {
  // The test keeps closeDevice() from tracing a failure when the daemon has already closed the
  // device or could not open it.
  if (isOpen()) closeDevice();
}

bool BDTPSlave::sendAppPacket(uint16_t length, const uint8_t* bytes) {
  // The null test comes first because fitsInFrame() reads the bytes to count escapes. An over-long
  // packet is refused here, since wrap() would return 0 for it after it had left the queue.
  bool queued =
      bytes != nullptr && fitsInFrame(bytes, length) && txQueue_.pushBuffer(bytes, length);
  if (!queued) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::sendAppPacket() - failed to queue " << length
                             << " Raw Bytes out of ";
  }
  return queued;
}

uint16_t BDTPSlave::wrapNextTxPacket() {
  uint16_t length = txQueue_.popBuffer(payloadBuffer());
  if (length == 0) return 0;
  return wrap(BdtpFrameType::ApplicationMessage, length);
}

int BDTPSlave::transmitPacket(uint16_t frameLength) {
  int written = sendBdtpPacket(frameLength);
  if (written != frameLength) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::transmitPacket() - incorrect num of bytes tx" << written
                             << ' ' << frameLength << " sent on " << port_;
  }
  return written;
}

void BDTPSlave::clearTxQueue() {
  if (!txQueue_.hasData()) return;
  DIAG_IF(BDTP_WARNINGS) << "BDTPSlave::clearTxQueue() - packets were cleared from tx queue on "
                         << port_;
  txQueue_.clear();
}

bool BDTPSlave::openDevice(const std::string& deviceName, int readTimeout, int writeTimeout,
                           int /*board*/) {
  platform::Env& env = platform::env();
  deviceName_ = deviceName;
  fd_ = env.open(deviceName, O_RDWR);
  if (fd_ < 0) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::openDevice() - failed on " << deviceName;
    return false;
  }
  const char* failure = nullptr;
  if (env.ioctlValue(fd_, platform::req::kLinkSetReadTimeout,
                     static_cast<unsigned long>(readTimeout)) < 0) {
    failure = "BDTPSlave::openDevice() set read time failed ";
  } else if (env.ioctlValue(fd_, platform::req::kLinkSetWriteTimeout,
                            static_cast<unsigned long>(writeTimeout)) < 0) {
    failure = "BDTPSlave::openDevice() - set write time failed ";
  }
  if (failure == nullptr) return true;
  DIAG_IF(CRITICAL_ERRORS) << failure << -1;
  // A device without its time-outs is not kept: a read that could block for good would keep
  // slaveDaemon() from seeing stopRequested_.
  env.close(fd_);
  fd_ = -1;
  return false;
}

bool BDTPSlave::closeDevice() {
  bool closed = fd_ >= 0 && platform::env().close(fd_) == 0;
  // The descriptor is forgotten even when close() fails, so a later call cannot close a number the
  // system has since given to another file.
  fd_ = -1;
  if (!closed) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::closeDevice() - close Device failed on " << deviceName_;
  }
  return closed;
}

// --- The port thread -----------------------------------------------------------

void BDTPSlave::slaveDaemon() {
  // Each run starts with a fresh LinkState, so after a restart the first frame is new whatever
  // sequence number the transport still holds.
  LinkState state;
  DIAG_IF(INITIALIZATION) << "BDTPSlave::slaveDaemon() - port 0x" << std::hex << port_
                          << " pid = " << std::dec << getpid();
  if (!openDevice(deviceName_, kReadTimeout, kWriteTimeout, 0)) {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::SlaveDaemon() - failed to open " << deviceName_;
    return;
  }
  // Created after the open has succeeded, so the early return above does not try to close a device
  // that is not open.
  DeviceCloser closer(*this);
  while (!stopRequested_) {
    pthread_testcancel();
    serveNextFrame(state);
  }
}

void BDTPSlave::serveNextFrame(LinkState& state) {
  frameLength_ = receiveBdtpPacket2(static_cast<uint16_t>(kMaxFrameLength));
  // Zero stands for a quiet link as well as a failed receive; returning lets slaveDaemon() look at
  // stopRequested_ again.
  if (frameLength_ == 0) return;
  uint16_t length = verifyAndUnwrap(frameLength_);
  // No payload could be taken from the frame, so it is dropped without an answer and LinkState
  // stays as it was.
  if (length == 0) return;
  if (!valid()) {
    DIAG_IF(BDTP_ERRORS) << "slaveDaemon: InvalidPacket Received!";
    // AckInvalid carries the sequence read from the damaged frame. The mark set next makes a
    // repeat with that same number count as new.
    sendAck(BdtpAckCode::AckInvalid);
    state.lastFrameInvalid = true;
    state.heardFrame = true;
    return;
  }
  switch (frameType()) {
    case BdtpFrameType::MasterQuery:
      answerPoll(state);
      state.lastFrameInvalid = false;
      break;
    case BdtpFrameType::Acknowledge:
      state.lastFrameInvalid = false;  // acknowledges need no answer
      break;
    case BdtpFrameType::ApplicationMessage:
      answerApplicationMessage(state, length);
      state.lastFrameInvalid = false;
      break;
    case BdtpFrameType::OutOfBandMessage:
      traceDroppedFrame("BDTPSlave::slaveDaemon() - OutOfBandPacket - no reply sent so dumping ",
                        length, frameLength_);
      break;
  }
  state.heardFrame = true;
}

bool BDTPSlave::repeatsPreviousFrame(const LinkState& state) const {
  // Numbers are compared whatever the frame types, so data numbered 8 after a poll numbered 8 is a
  // repeat. heardFrame keeps the first frame from matching the number the transport started with.
  return state.heardFrame && sequenceNumber() == previousSequenceNumber();
}

// When poll 5 was answered with a packet, a second poll 5 gets that same frame and the next packet
// stays queued. After AckIdle no packet can have been lost, so a repeated poll looks in the queue
// like a new one.
void BDTPSlave::answerPoll(LinkState& state) {
  // A repeated poll after a data answer means the station missed the answer.
  if (repeatsPreviousFrame(state) && state.lastAnswerWasData) {
    resendLastFrame(state);
  } else if (txQueue_.hasData()) {
    sendNextPacket(state);
  } else {
    sendAck(BdtpAckCode::AckIdle);
    state.lastAnswerWasData = false;
  }
}

void BDTPSlave::answerApplicationMessage(LinkState& state, uint16_t length) {
  // After an invalid frame the repeat is the corrected copy, so it is new.
  if (!repeatsPreviousFrame(state) || state.lastFrameInvalid) {
    acceptPacket(length);
    return;
  }
  // The traces read the received payload and frame, so they must come before sendAck(), which
  // overwrites both buffers.
  if (Debug::on(BDTP_WARNINGS)) {
    Diag() << "BDTPSlave::slaveDaemon() - pSN 0x[" << std::hex << unsigned(previousSequenceNumber())
           << "] is the same as cSN 0x[" << unsigned(sequenceNumber()) << "] so dumping "
           << std::dec << length << " bytes Type 0x[" << std::hex
           << unsigned(length > 3 ? payloadBuffer()[3] : 0) << "] from Port 0x" << port_;
    traceDroppedFrame(nullptr, length, frameLength_);
  }
  sendAck(BdtpAckCode::AckRetry);
}

void BDTPSlave::sendAck(BdtpAckCode code) {
  uint16_t frameLength = wrap(BdtpFrameType::Acknowledge, makeAck(payloadBuffer(), code));
  transmitPacket(frameLength);
}

void BDTPSlave::sendNextPacket(LinkState& state) {
  uint16_t frameLength = wrapNextTxPacket();
  if (frameLength == 0) {  // emptied meanwhile by clearTxQueue
    sendAck(BdtpAckCode::AckIdle);
    state.lastAnswerWasData = false;
    return;
  }
  // The packet has already left the queue, so this copy is what a repeated poll gets. It is taken
  // before the write so that a failed write can be made good as well.
  std::memcpy(state.lastFrame.data(), frameBuffer(), frameLength);
  state.lastFrameLength = frameLength;
  state.lastAnswerWasData = true;
  int written = transmitPacket(frameLength);
  if (written > 0) {
    DIAG_IF(BDTP_ALL) << "BDTPSlave::slaveDaemon() - Sent " << written << " bytes out of a total "
                      << frameLength;
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "BDTPSlave::slaveDaemon() - Failed to send queued bytes on"
                             << "Port 0x" << std::hex << port_;
  }
}

void BDTPSlave::resendLastFrame(LinkState& state) {
  if (state.lastFrameLength == 0) {
    sendAck(BdtpAckCode::AckIdle);
    return;
  }
  std::memcpy(frameBuffer(), state.lastFrame.data(), state.lastFrameLength);
  transmitPacket(state.lastFrameLength);
}

void BDTPSlave::acceptPacket(uint16_t length) {
  // The message is built before the acknowledge, whose payload is written over the same buffer.
  auto message = std::make_unique<QueuedMessage>(payloadBuffer(), length, port_);
  // The station learns of the arrival even if the queue then refuses it.
  sendAck(BdtpAckCode::AckOk);
  if (receiveQueue_.put(std::move(message))) {
    DIAG_IF(BDTP_ALL) << "slaveDaemon:Pushed " << length << " bytes onto slave Rx Queue.";
  } else {
    DIAG_IF(CRITICAL_ERRORS) << "slaveDaemon: Error! cannot queue new pkt : " << length << "port 0x"
                             << std::hex << port_;
  }
}

void BDTPSlave::traceDroppedFrame(const char* what, uint16_t length, uint16_t frameLength) const {
  if (!Debug::on(what ? BDTP_ERRORS : BDTP_WARNINGS)) return;
  if (what) {
    Diag() << what << length << " bytes from Port 0x" << std::hex << port_;
  }
  // Leader, header, checksum and trailer add four bytes, so a 3-byte payload shows 7. Escape pairs
  // make the frame longer than this sum, and the dump then stops before its end.
  size_t shown = std::min<size_t>(length + 4u, frameLength);
  Diag() << "Packet is 0x"
         << frameSecrets(frameBuffer(), shown).hexText(frameBuffer(), shown, "", " ");
}
