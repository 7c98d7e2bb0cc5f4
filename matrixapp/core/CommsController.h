// The hub between every transport and the packet layer: the one receive
// queue every receiver puts into, the dispatch thread that hands each
// message to the packet factory under a 120 s watchdog, and the transmit
// router through which everything sent leaves, chosen by port number:
//   1..stations       user-station link (answer to the station's next poll)
//   129..128+servers  server-side link master (ports above 160 to the
//                     second master on a unit with 64)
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
class LumoOutportTxRx;
class PaxonPipeServer;
class TcpServer;
class Uid;
class UdpClientSocket;
class UdpServer;
class WatchDogThread;

class CommsController : public Transmitter {
 public:
  static constexpr int32_t kReceiveQueueSize = 768;
  static constexpr int32_t kWatchdogMs = 120000;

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
  // Server ports only: queues the packet as the port's pending I/O and
  // returns its message id; 0 for any other port or a refused packet.
  uint32_t queueBytesWithMessageId(uint32_t port, const uint8_t* bytes, size_t size);
  // Server ports only: waits (without the transmit lock) until that
  // message was answered or its port cleared. False otherwise.
  bool waitForPendingIoDone(uint32_t port, uint32_t messageId);
  // Discovery found `uid` on `port`: a pod or a cascaded switch on a
  // server port is polled as its family needs. False for a station, an
  // unknown family or a port that is not a server port.
  bool setPortConnectedStatus(uint32_t port, const Uid& uid);
  // Server ports: an idle device keeps its poll interval while set.
  void setKeepPolling(uint32_t port, bool on);
  // The first master's job list.
  void printJobs() const;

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
  // The master serving server port `port`.
  LumoOutportTxRx& masterFor(uint32_t port) const;
  pthread_t& masterThreadFor(uint32_t port);
  static int reportCancel(int error);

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
  std::unique_ptr<LumoOutportTxRx> master1_;
  std::unique_ptr<LumoOutportTxRx> master2_;  // only with two masters
  std::vector<pthread_t> slaveThreadIds_;
  pthread_t master1Thread_{};
  pthread_t master2Thread_{};
  std::unique_ptr<WatchDogThread> watchdog_;
  pthread_t eventThread_{};
  pthread_t dispatchThread_{};
  bool dispatchRunning_ = false;
};
