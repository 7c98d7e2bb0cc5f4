// Paxon in the name: the application packet protocol.
// The update engine's packet endpoint on one data link: the answering side
// of the link protocol, as the application's slave link threads play it.
// The device at the far end polls; each poll is answered with the next
// queued packet or with Ack Idle, and a packet sent is repeated on later
// polls until Ack Ok comes or its attempts are used up. Every application
// message received is acknowledged (Ack Ok, or Ack Retry for a repeat of
// the last sequence number acknowledged) and handed to the receive queue;
// a damaged frame gets Ack Invalid, the out-of-band unit-id query Ack
// Payload with the own unit id.
//
//   state                  frame                        answer, next state
//   STANDARD_RECEIVE       poll, nothing queued         Ack Idle
//   STANDARD_RECEIVE       poll, packet queued          the packet with the
//                                                       poll's sequence number,
//                                                       WAIT_FOR_ACKNOWLEDGE
//   WAIT_FOR_ACKNOWLEDGE   Ack Ok                       STANDARD_RECEIVE
//   WAIT_FOR_ACKNOWLEDGE   poll, attempts left          the same packet again
//   WAIT_FOR_ACKNOWLEDGE   poll, no attempts left       packet dropped, then as
//                                                       in STANDARD_RECEIVE
//   either                 other acknowledges           none
//   either                 application message         Ack Ok / Ack Retry
//   either                 out-of-band 4 / others       Ack Payload / none
//   either                 damaged frame                Ack Invalid
//
// Life: construction opens the device and starts the socket's thread, which
// alone reads and writes the device. close() (or destruction) sets the stop
// flag, ends blocked send() and receive() calls, joins the thread (which
// ends within one read time-out) and closes the device; the thread is never
// cancelled. Every wait of a caller is bounded on the unit's monotonic
// clock.
//
// Failures are class-library exceptions thrown by pointer; the catcher
// deletes them. Locking: the two queues lock themselves; everything else the
// thread changes is its own, and what callers set or read is atomic.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "lib/id/CorvaneUid.h"
#include "lib/lang/Object.h"
#include "lib/lang/String.h"
#include "matrixapp/update/engine/BdtpAcknowledge.h"
#include "matrixapp/update/engine/BdtpPacket.h"
#include "matrixapp/update/engine/BdtpPacketQueue.h"
#include "matrixapp/update/engine/BdtpSocket.h"
#include "matrixapp/update/engine/UnitIdBytes.h"

class PaxonSocket : public classlib::Object {
 public:
  static constexpr int kStandardReceive = 4;
  static constexpr int kWaitForAcknowledge = 5;
  // The device's read time-out: the longest the thread takes to see the
  // stop flag.
  static constexpr int kReadTimeoutMs = 1000;
  static constexpr int kDefaultReceiveTimeoutMs = 1000;
  static constexpr int kNoTimeout = -1;
  static constexpr int kDefaultMaxSendAttempts = 3;

  // Opens `deviceName` ("/dev/dlout0".."/dev/dlout15", "/dev/dlin0"..) and
  // starts the socket's thread; `ownUnitId` is what the unit-id query is
  // answered with. The device's exceptions (BdtpSocket.h) pass on; a name
  // shorter than eight characters that opens fails with
  // StringIndexOutOfBoundsException; RuntimeException
  // "PaxonSocket<init>: failed to create native thread". Nothing stays open
  // when it throws.
  PaxonSocket(const classlib::String& deviceName, const classlib::CorvaneUid& ownUnitId);
  PaxonSocket(const PaxonSocket&) = delete;
  PaxonSocket& operator=(const PaxonSocket&) = delete;
  // close(), dropping its failure; deletes every packet still held.
  ~PaxonSocket() override;

  // Queues `packet` for the next poll, which gives it its sequence number.
  // IoException "PaxonSocket::checkStatus" once closed; InterruptedIoException
  // "PaxonSocket::send" (the packet deleted) when closed meanwhile.
  void send(std::unique_ptr<BdtpPacket> packet);
  // The next application message received, waiting at most the receive
  // time-out (unit ms). IoException "PaxonSocket::checkStatus" once
  // closed; InterruptedIoException "PaxonSocket::receive" when the time-out
  // passes, the socket closes or the device fails a write meanwhile.
  std::unique_ptr<BdtpPacket> receive();
  // setReceiveTimeout(ms), then receive().
  std::unique_ptr<BdtpPacket> receive(int timeoutMs);
  // kNoTimeout waits for ever; any other negative value has passed at once.
  void setReceiveTimeout(int ms) { receiveTimeoutMs_ = ms; }
  // IllegalArgumentException "PaxonSocket::setMaxNumberOfSendAttempts"
  // unless n > 0. Applies from the next packet taken.
  void setMaxNumberOfSendAttempts(int n);

  // The eighth character of the device name is 'i' ("/dev/dlin<N>").
  bool isMaster() const { return master_; }
  classlib::String getDeviceName() const { return socket_->getDeviceName(); }
  // A packet waits to be sent or acknowledged, or a received one to be
  // taken.
  bool hasPendingTraffic() const;

  // The first call stops and joins the thread, ends blocked callers and
  // closes the device (IoException "BdtpSocket::close" when that fails);
  // later calls do nothing.
  void close();

 private:
  static void* threadEntry(void* socket);
  // The thread's body; ends on the stop flag or when flushing the input
  // fails.
  void run();
  // Reads frames until one decodes into `packet` (true) or the stop flag is
  // set (false). Damaged frames are answered with Ack Invalid, time-outs and
  // framing errors skipped.
  bool receiveInternal(BdtpPacket& packet);
  void handleStandardReceiveState(const BdtpPacket& packet);
  void handleWaitForAcknowledgeState(const BdtpPacket& packet);
  void handlePoll(const BdtpPacket& poll);
  void handlePollWhileWaiting(const BdtpPacket& poll);
  void handleAcknowledgeWhileWaiting(const BdtpPacket& acknowledge);
  void handleApplicationMessage(const BdtpPacket& message);
  void handleOutOfBand(const BdtpPacket& message);
  // Writes the current packet with the attempts of a new packet.
  void sendMessage();
  void sendRetryMessage();
  void dropCurrent();
  void sendAcknowledge(int sequenceNumber, int code);
  void sendPayloadAcknowledge(int sequenceNumber);
  void checkStatus() const;

  // The thread's own; nobody else touches them while it runs.
  uint8_t receiveBuffer_[BdtpPacket::kMaxLength] = {};
  BdtpAcknowledge acknowledgeBuffer_;
  std::unique_ptr<BdtpPacket> current_;  // sent, waiting for its Ack Ok
  int state_ = kStandardReceive;
  int retriesLeft_ = 0;
  int lastAcknowledged_ = -1;

  const UnitIdBytes ownUnitId_;
  BdtpPacketQueue receiveQueue_;
  BdtpPacketQueue sendQueue_;
  std::unique_ptr<BdtpSocket> socket_;
  BdtpPacketInputStream* packetIn_ = nullptr;    // socket_'s
  BdtpPacketOutputStream* packetOut_ = nullptr;  // socket_'s
  bool master_ = false;
  pthread_t thread_{};
  bool threadStarted_ = false;

  // Shared with callers.
  std::atomic<bool> holdsCurrent_{false};  // current_ is set, or about to be
  std::atomic<int> receiveTimeoutMs_{kDefaultReceiveTimeoutMs};
  std::atomic<int> maxSendAttempts_{kDefaultMaxSendAttempts};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> closed_{false};
};
