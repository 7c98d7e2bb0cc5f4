// Watches the management software while it commissions the unit: a thread
// of its own connects to the management software's TCP port, sends a
// DevicePing every 5 s and expects a DeviceEcho. When the peer cannot be
// reached (three connects), a send fails or three pings in a row go
// unanswered, it clears the commissioning flag of the device database and
// ends, so the commissioning ends by itself.
//
// start and stop are called on the dispatch thread; `control_` serialises
// starts. The run's own fields are used by its thread only; start touches
// them only after the previous run was joined; `timerLock_` guards the
// response timer, which tests read. Every wait is in unit time
// on the unit's monotonic clock, and a stop cuts every wait but a connect
// (at most kConnectSeconds) short.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/sync/StopSignal.h"

class TcpClientSocket;

class SyncKeepAlive {
 public:
  static constexpr uint16_t kManagementPort = 9734;
  static constexpr int kConnectSeconds = 10;
  static constexpr int kConnectAttempts = 3;
  static constexpr int kMissesAllowed = 3;
  static constexpr uint64_t kPingIntervalMs = 5000;

  // The smoothed response time and the receive time-out it gives; both
  // carry over from one run to the next.
  struct ResponseTimer {
    static constexpr uint32_t kMinTimeoutMs = 3000;
    static constexpr uint32_t kMaxTimeoutMs = 10000;
    uint32_t smoothedMs = 0;
    uint32_t timeoutMs = kMaxTimeoutMs;
    // Takes one response time (a time-out counts its whole wait).
    void adapt(uint32_t sampleMs);
  };

  // The installed one (tests install one that records), else one made on
  // first use with the platform clock.
  static SyncKeepAlive& instance();
  static SyncKeepAlive* install(SyncKeepAlive* keepAlive);

  explicit SyncKeepAlive(const UnitClock& clock = UnitClock::platform());
  // Stops and joins a run still going.
  virtual ~SyncKeepAlive();
  SyncKeepAlive(const SyncKeepAlive&) = delete;
  SyncKeepAlive& operator=(const SyncKeepAlive&) = delete;

  // Stops and joins a run still going, then starts one towards `address`
  // (first dotted number most significant) and `port`. False when no
  // thread could be made.
  virtual bool start(uint32_t address, uint16_t port);
  // Asks the run to end; it ends before its next step, leaving the
  // commissioning flag as it is. Does not wait.
  virtual void stop();
  // Whether a run's thread is still going.
  bool isRunning() const;
  ResponseTimer timer() const;

 private:
  enum class State { SLEEP = 1, SEND = 2, CONNECT = 3, RECV = 4, ERROR = 5, EXIT = 6 };

  void run();
  State handleConnectState();
  State handleSleepState();
  State handleSendState();
  State handleRecvState();
  State handleErrorState();
  // Waits `unitMs` or until stopped; false when stopped.
  bool pause(uint64_t unitMs);
  // Waits for an answer within the time-out: 1 readable, 0 time-out, -1
  // stopped.
  int waitForAnswer();
  bool isGoodAnswer(const uint8_t* bytes, int count) const;

  const UnitClock& clock_;
  std::mutex control_;
  mutable std::mutex timerLock_;
  std::thread thread_;
  StopSignal stop_;
  std::atomic<bool> running_{false};

  uint32_t address_ = 0;
  uint16_t port_ = 0;
  std::unique_ptr<TcpClientSocket> socket_;
  int misses_ = 0;
  uint64_t sentAtMs_ = 0;
  ResponseTimer timer_;
};
