// Lumo in the name: the serial data links; Outport: the server-pod ports.
// A server-side polling thread: serves a group of server-pod ports (all of
// them, or 129..160 and 161..192 on a unit with 64) by taking the next due
// job from its scheduler and polling the pod or sending it one packet
// through its BDTPMaster. After each poll it schedules the next one:
//   no answer, pod still connected     in 1000 ms
//   no answer, pod gone                polling stops
//   a packet came back                 in 100 ms
//   other answer, keep-polling port    in 1000 ms (100 ms inside a priority
//                                      window of 5 s after a route or
//                                      configure packet)
//   other answer                       back-off: 200, 400, ... 25600, then
//                                      every 30000 ms
// A packet sent with a message id is pending I/O until the pod's answer
// comes back: a caller waits for it with waitForPendingIoDone().
//
// Any thread may queue packets, set port states and wait for pending I/O;
// only the polling thread exchanges frames. Lock order: the pending-I/O
// lock before the scheduler's lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>

#include "matrixapp/base/Mutex.h"
#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/link/BDTPMaster.h"
#include "matrixapp/link/PortScheduler.h"
#include "matrixapp/sync/SimpleThread.h"

class ControllerQueue;
class EepromHandler;

class LumoOutportTxRx : public SimpleThread {
 public:
  static constexpr int kFirstPort = kFirstServerPort;
  static constexpr int kLastPort = kFirstServerPort + 2 * kServerPortsPerBoard - 1;
  static constexpr uint8_t kFamilyServerPod = 0x10;
  static constexpr uint8_t kFamilySwitch = 0x20;
  static constexpr int32_t kFirstBackoffMs = 200;
  static constexpr int32_t kMaxBackoffMs = 30000;
  static constexpr int32_t kSilentPodPollMs = 1000;
  static constexpr int32_t kKeepPollingMs = 1000;
  static constexpr int32_t kDataPollMs = 100;
  static constexpr int32_t kPriorityWindowMs = 5000;
  // How long waitForPendingIoDone waits at most (unit ms).
  static constexpr int kPendingIoLimitMs = 30000;

  // Whether a device is plugged into a server port.
  using ConnectivityCheck = std::function<bool(PortNumber port)>;

  // `ports`: the number this thread serves. Defaults: the unit clock and
  // PortConnectivity's connection test. The receive queue and the EEPROM must outlive this object.
  LumoOutportTxRx(uint32_t ports, ControllerQueue& receiveQueue, EepromHandler& eeprom,
                  PortScheduler::Clock clock = {}, ConnectivityCheck isConnected = {});
  // Ends the thread after its current exchange; releases every waiter.
  ~LumoOutportTxRx() override;

  // Board 0 or 1 (the DeviceComms lock the thread's devices open under);
  // clears the master's buffers.
  void reset(int board);
  // Schedules a packet (copied) for the pod: a priority job for route and
  // configure packets, else a data job. False for a port outside 129..192
  // or a packet that cannot travel in one frame.
  bool queueBytes(int port, uint16_t length, const uint8_t* bytes);
  // As queueBytes, registering the packet as the port's pending I/O.
  // Returns its message id, 0 when refused.
  uint32_t queueBytesWithMessageId(int port, const uint8_t* bytes, uint16_t length);
  // Waits until the pending I/O is done: the pod answered, or the port was
  // cleared. After limitMs (unit time) it gives up, clears the pending I/O
  // and returns false.
  bool waitForPendingIoDone(int port, uint32_t messageId, int limitMs = kPendingIoLimitMs);
  // Callers waiting in waitForPendingIoDone now.
  int pendingIoWaiters();
  // A device of `family` was found on the port (0: the port is empty):
  // clears the port and starts polling it as its family needs. False for
  // a port outside 129..192.
  bool setPortConnectedStatus(int port, uint8_t family);
  void setKeepPolling(int port, bool on);
  // Drops the port's jobs, keep-polling and pending I/O; wakes waiters.
  void clearPort(uint32_t index);
  void printJobs() const;

  static bool isPriorityPacket(const QueuedMessage& message);
  static bool expectsAnswer(const QueuedMessage& message);
  // "/dev/dlin0" for port 129 ... "/dev/dlin63" for port 192; "" otherwise.
  static std::string deviceNameOf(int port);

  // Runs one taken job as the thread does (tests drive the thread's steps).
  void serveJob(PortScheduler::JobInfo& job);
  PortScheduler& scheduler() { return scheduler_; }
  const BDTPMaster& master() const { return master_; }
  bool keepPolling(uint32_t index) const;

 private:
  void run() override;
  void processQuery(PortScheduler::JobInfo& job);
  void processData(PortScheduler::JobInfo& job);
  void handleMasterQueryResponse(const PortScheduler::JobInfo& job);
  void handleMasterQueryResponseNotify(const PortScheduler::JobInfo& job);
  bool openDevice(int port);
  void completePendingIo(uint32_t index, uint32_t messageId);
  static bool validPort(int port) { return port >= kFirstPort && port <= kLastPort; }

  BDTPMaster master_;
  PortScheduler scheduler_;
  ConnectivityCheck isConnected_;
  std::condition_variable pendingIoDone_;
  mutable Mutex keepPollingLock_;
  Mutex pendingIoLock_;
  int pendingIoWaiters_ GUARDED_BY(pendingIoLock_) = 0;
  bool closing_ GUARDED_BY(pendingIoLock_) = false;
  uint64_t keepPollingBits_ GUARDED_BY(keepPollingLock_) = 0;
  int board_ = 0;  // set by reset() before the thread starts
};
