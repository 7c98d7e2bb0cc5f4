// The hub between every transport and the packet layer: the one receive
// queue every receiver puts into, the dispatch thread that hands each
// message to the packet factory under a 120 s watchdog, and the transmit
// router through which everything sent leaves, chosen by port number:
//   1..stations       user-station link (answer to the station's next poll)
//   129..128+servers  server-side link master
//   117 SNMP pipe, 118 event sender, 119 console pipe, 120 UDP, 121 TCP
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "matrixapp/core/ControllerQueue.h"
#include "matrixapp/core/MutexObject.h"
#include "matrixapp/packets/Transmitter.h"

class LumoInportTxRx;
class PaxonPipeServer;
class TcpServer;
class UdpClientSocket;
class UdpServer;
class WatchDogThread;

class CommsController : public Transmitter {
 public:
  static constexpr int32_t kReceiveQueueSize = 768;
  static constexpr int32_t kWatchdogMs = 120000;
  static constexpr int kEventCounterOffset = 2025;

  // Builds the controller for the unit's port counts; the two pipe servers
  // start their threads at once.
  static CommsController& instance();
  CommsController(int kivSidePorts, int cipSidePorts);
  ~CommsController() override;
  CommsController(const CommsController&) = delete;
  CommsController& operator=(const CommsController&) = delete;

  // Starts the link, network and dispatch threads, in the unit's order.
  bool startupComms();
  // The transmit router. False only when the transmit lock cannot be taken;
  // a failed transmission is traced and still answers true.
  bool queueBytes(uint32_t port, size_t size, const uint8_t* bytes) override;

  ControllerQueue& receiveQueue() { return receiveQueue_; }
  TcpServer& tcpServer() { return *tcpServer_; }

  bool startThread(uint32_t port);
  int cancelThread(uint32_t port);
  bool clearPortConnectedStatus(uint32_t port);
  void reset();

  bool isKivSidePort(uint32_t port) const { return port > 0 && port <= uint32_t(kivSidePorts_); }
  bool isCipSidePort(uint32_t port) const {
    return port > 128 && port <= 128 + uint32_t(cipSidePorts_);
  }

  // The dispatch step for one message: the factory under the watchdog,
  // then the message is freed. Exposed for the dispatch loop's tests.
  void dispatch(struct QueuedMessage* message);

 private:
  static void* communicationsDaemon(void* self);
  void runDispatchLoop();
  bool startCommsDaemon();
  static void watchdogExpired(uint32_t);
  void routeToUdp(size_t size, const uint8_t* bytes);
  void routeToTcp(size_t size, const uint8_t* bytes);

  ControllerQueue receiveQueue_;
  MutexObject transmitLock_;
  std::unique_ptr<PaxonPipeServer> consolePipeServer_;
  std::unique_ptr<PaxonPipeServer> snmpPipeServer_;
  const int kivSidePorts_;
  const int cipSidePorts_;
  const bool twoMasters_;
  std::unique_ptr<UdpClientSocket> udpClient_;
  std::unique_ptr<UdpServer> udpServer_;
  std::unique_ptr<TcpServer> tcpServer_;
  std::vector<std::unique_ptr<LumoInportTxRx>> slaves_;
  std::vector<pthread_t> slaveThreadIds_;
  std::unique_ptr<WatchDogThread> watchdog_;
  pthread_t eventThread_{};
  pthread_t dispatchThread_{};
  bool dispatchRunning_ = false;
};
