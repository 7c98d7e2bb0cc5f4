// BDTP in the name: the frame protocol of the serial data links (BDTPTransport.h).
// The switch's end of the server-pod links: the polling side. One exchange
// sends one frame (a poll or an application packet) to a pod and waits for
// its answer, with up to four attempts of the same frame; application
// packets that come back are acknowledged and put on the receive queue with
// the port number.
//
// Each port has its own sequence number, advanced for every exchange; the
// first frame on a port carries 7. The device of a port is open only for
// one exchange, under the board lock of DeviceComms.
//
// Used by one polling thread; the transport lock is held for each exchange.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "matrixapp/link/BDTPTransport.h"
#include "matrixapp/sync/MutexObject.h"

class ControllerQueue;
class EepromHandler;
struct QueuedMessage;

// Outcome of the last exchange.
enum class BdtpResult : uint16_t {
  None = 0,
  Failed = 1,   // no valid answer in four attempts
  Ok = 2,       // a packet or AckOk came back
  Retry = 3,    // AckRetry
  Invalid = 4,  // AckInvalid
  Idle = 5,     // AckIdle
  Other = 6,    // another acknowledge code
};

class BDTPMaster : public BDTPTransport {
 public:
  static constexpr int kReadTimeout = 150;
  static constexpr int kWriteTimeout = 500;
  static constexpr int kAttempts = 4;
  static constexpr uint8_t kFirstSequence = 6;  // advanced before use: 7

  // `ports` is the number this master serves; `receiveQueue` takes the
  // pods' packets; link-send failures are counted in `eeprom`. Both must
  // outlive the master.
  BDTPMaster(uint32_t ports, ControllerQueue& receiveQueue, EepromHandler& eeprom);
  ~BDTPMaster() override;

  // Opens the link device under the board's lock (held until closeDevice).
  bool openDevice(const std::string& deviceName, int readTimeout, int writeTimeout,
                  int board) override;
  bool closeDevice() override;

  // Sends one packet to the pod on `port`. True when the pod acknowledged it
  // (or answered with a packet) within four attempts; a failure is counted
  // in the EEPROM.
  bool sendAppPacket(const QueuedMessage& message, int port);
  // Polls the pod on `port`. Returns the payload length of its answer, 0
  // when there was none.
  uint16_t sendQuery(int port);

  BdtpResult lastResult() const { return lastResult_; }
  // The last exchange was answered with an application packet.
  bool answeredWithPacket() const { return answeredWithPacket_; }
  uint16_t ackOtherCount() const { return ackOtherCount_; }
  // The port's last sequence number (kFirstSequence before its first frame).
  uint8_t portSequence(int port) const;

 private:
  // The steps of an exchange, under exchangeLock_.
  uint16_t exchange(BdtpFrameType type, uint16_t payloadLength, int port) REQUIRES(exchangeLock_);
  uint16_t msgSend(uint16_t frameLength, int port) REQUIRES(exchangeLock_);
  // One send of the frame and the wait for its answer. Returns the answer's
  // payload length when the exchange is done; nothing when it is to be
  // tried again (the attempt counted).
  std::optional<uint16_t> attemptExchange(uint16_t frameLength, int port) REQUIRES(exchangeLock_);
  void procDataReceived(uint16_t payloadLength, int port) REQUIRES(exchangeLock_);
  void acceptPacket(uint16_t payloadLength, int port) REQUIRES(exchangeLock_);
  void takeAck(int port) REQUIRES(exchangeLock_);
  size_t sequenceIndex(int port) const;

  const uint32_t ports_;
  ControllerQueue& receiveQueue_;
  EepromHandler& eeprom_;
  mutable MutexObject exchangeLock_;
  // The outcome of the last exchange, read by the polling thread after it.
  BdtpResult lastResult_ = BdtpResult::None;
  bool answeredWithPacket_ = false;
  uint16_t ackOtherCount_ = 0;
  // The state of the exchange.
  uint8_t attempts_ GUARDED_BY(exchangeLock_) = 0;  // failed attempts of the current exchange
  bool done_ GUARDED_BY(exchangeLock_) = false;     // the current exchange has its answer
  std::array<uint8_t, kMaxFrameLength> retryCopy_ GUARDED_BY(exchangeLock_){};
  static constexpr size_t kSequences = 64;
  std::array<uint8_t, kSequences> sequences_ GUARDED_BY(exchangeLock_);
  uint32_t packetNumber_ GUARDED_BY(exchangeLock_) = 0;
  uint16_t lastPacketLength_ GUARDED_BY(exchangeLock_) = 0;
  int board_ = 0;
};
