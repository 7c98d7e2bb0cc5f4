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
#include <functional>
#include <memory>
#include <vector>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/comms/MessageDispatcher.h"
#include "matrixapp/comms/SnmpAgentState.h"
#include "matrixapp/comms/Transmitter.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "matrixapp/sync/MutexObject.h"

class LumoInportTxRx;
class PaxonPipeServer;
class TcpServer;
class Uid;
class LumoOutportTxRx;
class UdpClientSocket;
class UdpServer;
class WatchDogThread;

class CommsController : public Transmitter {
 public:
  static constexpr int32_t kReceiveQueueSize = 768;
  static constexpr int32_t kWatchdogMs = 120000;

  // What the controller calls above its own layer, wired in at start-up.
  struct Wiring {
    // Receives every dispatched message; without one they are dropped.
    MessageDispatcher* dispatcher = nullptr;
    // Without one the SNMP agent counts as stopped.
    const SnmpAgentState* snmpAgent = nullptr;
    // Starts the replication daemon. Called by startupComms() after the
    // event sender, so the daemon reads the cluster list from tables that
    // start-up has already loaded; without one nothing is replicated.
    std::function<void()> startReplication;
  };

  // The controller start-up installed.
  static CommsController& instance();
  static CommsController* install(CommsController* controller);

  // Builds the controller and its link endpoints for the unit's port
  // counts; no thread, socket or pipe until open(). What `wiring` names
  // must outlive it.
  CommsController(int kivSidePorts, int cipSidePorts, Wiring wiring);
  // Unwired: messages are dropped and the SNMP agent counts as stopped.
  CommsController(int kivSidePorts, int cipSidePorts);
  ~CommsController() override;
  CommsController(const CommsController&) = delete;
  CommsController& operator=(const CommsController&) = delete;

  // Starts the two pipe servers' threads and binds the UDP and TCP ports.
  // Called once, on the start-up thread, before startupComms() and before
  // anything is sent.
  void open();
  // Starts the link, network and dispatch threads, in the unit's order.
  bool startupComms();
  // The transmit router. False only when the transmit lock cannot be taken;
  // a failed transmission is traced and still answers true. A call before
  // open() ends the process with a line naming it.
  bool queueBytes(PortNumber port, size_t size, const uint8_t* bytes) override;
  // Asks the TCP server.
  bool peerAddress(const Uid& source, uint32_t& address) override;
  // Server ports only: queues the packet as the port's pending I/O and
  // returns its message id; 0 for any other port or a refused packet.
  uint32_t queueBytesWithMessageId(PortNumber port, const uint8_t* bytes, size_t size);
  // Server ports only: waits (without the transmit lock) until that
  // message was answered or its port cleared. False otherwise.
  bool waitForPendingIoDone(PortNumber port, uint32_t messageId);
  // Discovery found `uid` on `port`: a pod or a cascaded switch on a
  // server port is polled as its family needs. False for a station, an
  // unknown family or a port that is not a server port.
  bool setPortConnectedStatus(PortNumber port, const Uid& uid);
  // Server ports: an idle device keeps its poll interval while set.
  void setKeepPolling(PortNumber port, bool on);
  // The first master's job list.
  void printJobs() const;

  ControllerQueue& receiveQueue() { return receiveQueue_; }
  TcpServer& tcpServer() { return *tcpServer_; }

  bool startThread(PortNumber port);
  int cancelThread(PortNumber port);
  bool clearPortConnectedStatus(PortNumber port);
  void reset();

  bool isKivSidePort(PortNumber port) const { return port > 0 && port <= kivSidePorts_; }
  bool isCipSidePort(PortNumber port) const {
    return port >= kFirstServerPort && port < kFirstServerPort + cipSidePorts_;
  }

  // The dispatch step for one message: the factory under the watchdog,
  // then the message is freed. Exposed for the dispatch loop's tests.
  void dispatch(std::unique_ptr<QueuedMessage> message);

 private:
  static void* communicationsDaemon(void* self);
  void runDispatchLoop();
  bool startCommsDaemon();
  static void watchdogExpired(uint32_t);
  void routeToUdp(size_t size, const uint8_t* bytes);
  void routeToTcp(size_t size, const uint8_t* bytes);
  // The master serving server port `port`.
  LumoOutportTxRx& masterFor(PortNumber port) const;
  pthread_t& masterThreadFor(PortNumber port);
  static int reportCancel(int error);

  const Wiring wiring_;
  std::atomic<bool> opened_{false};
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
