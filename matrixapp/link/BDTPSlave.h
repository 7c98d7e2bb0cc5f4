// BDTP in the name: the frame protocol of the serial data links (BDTPTransport.h).
// The switch's end of a user-station link. The station polls; the slave
// answers each poll with the oldest packet waiting for the station, or with
// AckIdle, and acknowledges each application message the station sends,
// putting its packet on the receive queue with the port number. The slave
// never sends on its own.
//
// slaveDaemon() is the body of the port's thread and alone receives,
// transmits and pops the transmit queue; any thread may queue packets with
// sendAppPacket() or drop them with clearTxQueue().
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "matrixapp/link/BDTPTransport.h"
#include "matrixapp/sync/MonitoredQueue.h"

class ControllerQueue;

class BDTPSlave : public BDTPTransport {
 public:
  // A read returns at least this often (unit ms), so a stop request is seen.
  static constexpr int kReadTimeout = 500;
  static constexpr int kWriteTimeout = 200;
  static constexpr uint16_t kTxSlots = 255;

  // `receiveQueue` takes the station's packets (QueuedMessage items); it
  // must outlive the slave.
  BDTPSlave(const std::string& deviceName, int port, ControllerQueue& receiveQueue);
  ~BDTPSlave() override;

  // Queues a copy of a packet for the station's next poll. False (traced)
  // when the queue is full or the packet cannot travel in one frame whatever
  // its sequence number.
  bool sendAppPacket(uint16_t length, const uint8_t* bytes);
  // Frames the oldest queued packet as an application message with the
  // current sequence byte. Returns the frame length, 0 when none is queued.
  uint16_t wrapNextTxPacket();
  // Sends the frame buffer; returns the count written (-1 on failure).
  int transmitPacket(uint16_t frameLength);
  // Drops every queued packet (the station is gone).
  void clearTxQueue();

  bool openDevice(const std::string& deviceName, int readTimeout, int writeTimeout,
                  int board) override;
  bool closeDevice() override;

  // The port thread's body: opens the device and answers the station until
  // requestStop() or cancellation (the device is closed on the way out, and
  // at once when it cannot be opened).
  void slaveDaemon();
  // Makes a running slaveDaemon() return within one read time-out;
  // allowRun() clears the request before a new thread starts.
  void requestStop() { stopRequested_ = true; }
  void allowRun() { stopRequested_ = false; }

  int port() const { return port_; }

 private:
  // What the daemon remembers between frames.
  struct LinkState {
    std::array<uint8_t, kMaxFrameLength> lastFrame{};  // last data answer, as sent
    uint16_t lastFrameLength = 0;
    bool lastAnswerWasData = false;
    bool lastFrameInvalid = false;
    bool heardFrame = false;  // a frame has arrived since the thread started
  };

  void serveNextFrame(LinkState& state);
  void answerPoll(LinkState& state);
  void answerApplicationMessage(LinkState& state, uint16_t length);
  void sendAck(BdtpAckCode code);
  void sendNextPacket(LinkState& state);
  void resendLastFrame(LinkState& state);
  void acceptPacket(uint16_t length);
  bool repeatsPreviousFrame(const LinkState& state) const;
  void traceDroppedFrame(const char* what, uint16_t length, uint16_t frameLength) const;

  const int port_;
  ControllerQueue& receiveQueue_;
  MonitoredQueue txQueue_;
  uint16_t frameLength_ = 0;  // of the frame being handled
  std::atomic<bool> stopRequested_{false};
};
