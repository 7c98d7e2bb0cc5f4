// Watches the management software while it commissions the unit: a thread
// of its own connects to the management software's TCP port, sends a
// DevicePing every 5 s and expects a DeviceEcho. When the peer cannot be
// reached (three connects), a send fails or three pings in a row go
// unanswered, it clears the commissioning flag of the device database and
// ends, so the commissioning ends by itself. The echoes are framed by
// their own length: an echo may arrive in pieces or with others in one
// read, and each whole packet answers one ping, in order. Bytes that start
// no packet end the run as an error.
//
// start and stop are called on the dispatch thread and never wait for a
// run: a start stops the run before it, whose thread ends by itself (after
// a connect, within kConnectSeconds) and is joined by a later start or the
// destructor. `control_` guards the current run and the ending ones; a
// run's own fields are used by its thread only; `timerLock_` guards the
// response timer, shared by the runs and read by tests. Every wait is in
// unit time on the unit's clock, and a stop cuts every wait but a connect
// short.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "matrixapp/base/UnitClock.h"
#include "matrixapp/net/PaxonNetPreparser.h"
#include "matrixapp/sync/StopSignal.h"

class TcpClientSocket;

class SyncKeepAlive {
 public:
  static constexpr uint16_t kManagementPort = 9734;
  static constexpr int kConnectSeconds = 10;
  static constexpr int kConnectAttempts = 3;
  static constexpr int kMissesAllowed = 3;
  static constexpr uint64_t kPingIntervalMs = 5000;
  // A run's first wait for an answer, before the timer has a sample of it.
  static constexpr uint32_t kFirstAnswerWaitMs = 3000;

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

  // The one start-up installed (tests install one that records).
  static SyncKeepAlive& instance();
  static SyncKeepAlive* install(SyncKeepAlive* keepAlive);

  explicit SyncKeepAlive(const UnitClock& clock = UnitClock::platform());
  // Stops every run still going and joins its thread.
  virtual ~SyncKeepAlive();
  SyncKeepAlive(const SyncKeepAlive&) = delete;
  SyncKeepAlive& operator=(const SyncKeepAlive&) = delete;

  // Stops the run before it, if any, without waiting for it, then starts
  // one towards `address` (first dotted number most significant) and
  // `port`. False when no thread could be made.
  virtual bool start(uint32_t address, uint16_t port);
  // Asks the run to end; it ends before its next step, leaving the
  // commissioning flag as it is. Does not wait.
  virtual void stop();
  // Whether the newest run's thread is still going.
  bool isRunning() const;
  // Stopped runs whose threads are still going (not yet joined).
  size_t runsEnding() const;
  ResponseTimer timer() const;

 private:
  enum class State { SLEEP = 1, SEND = 2, CONNECT = 3, RECV = 4, ERROR = 5, EXIT = 6 };
  enum class Received { PACKET, NONE, GARBAGE, STOPPED };

  // One run: its thread and what only that thread uses.
  struct Run {
    Run(uint32_t address, uint16_t port);
    ~Run();
    const uint32_t address;
    const uint16_t port;
    StopSignal stop;
    std::atomic<bool> going{true};
    std::thread thread;
    std::unique_ptr<TcpClientSocket> socket;
    PaxonNetPreparser framer;
    std::deque<std::vector<uint8_t>> packets;  // framed, not yet taken
    int misses = 0;
    uint64_t sentAtMs = 0;
    uint32_t answerWaitMs = kFirstAnswerWaitMs;
  };

  void run(Run& run);
  State handleConnectState(Run& run);
  State handleSleepState(Run& run);
  State handleSendState(Run& run);
  State handleRecvState(Run& run);
  State handleErrorState();
  // Waits `unitMs` or until `run` is stopped; false when stopped.
  bool pause(Run& run, uint64_t unitMs);
  // Takes the next whole packet into `packet`, reading within the run's
  // answer wait while none is held. NONE: the wait ran out or the peer
  // closed.
  Received receivePacket(Run& run, std::vector<uint8_t>& packet);
  // Waits for bytes within the run's answer wait: 1 readable, 0 time-out,
  // -1 stopped.
  int waitForAnswer(Run& run);
  bool isGoodAnswer(const uint8_t* bytes, int count) const;
  // Joins the ending runs whose threads are over; under control_.
  void joinEnded();

  const UnitClock& clock_;
  mutable std::mutex control_;
  mutable std::mutex timerLock_;
  std::unique_ptr<Run> current_;              // guarded by control_
  std::vector<std::unique_ptr<Run>> ending_;  // guarded by control_
  ResponseTimer timer_;                       // guarded by timerLock_
};
