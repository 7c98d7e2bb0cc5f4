/*
 * Drives each run through a small state machine on its own thread: connect, sleep one interval,
 * send a ping, wait for the echo, then sleep again or, after a miss, send again at once. Each
 * handler returns the next state, and run() loops until EXIT or a raised stop. Bytes from the
 * socket pass through the run's framer, whose callback queues whole packets for receivePacket to
 * take. The control methods raise stop signals and move runs from current_ to ending_; the `going`
 * flag tells them when a thread can be joined without a real wait.
 */
#include "matrixapp/net/SyncKeepAlive.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>
#include <utility>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/Installed.h"
#include "matrixapp/db/DynamicDB.h"
#include "matrixapp/net/TcpClientSocket.h"

namespace sync_keep_alive {
namespace {

// A DevicePing, the whole of it.
constexpr uint8_t kPing[] = {0x70, 0x70, 0x01, 0x70};
constexpr uint8_t kEchoCommand = 0x71;
constexpr size_t kCommandByte = 3;
constexpr size_t kEchoFlagByte = 12;
constexpr size_t kReceiveSize = 256;

}  // namespace
}  // namespace sync_keep_alive

void SyncKeepAlive::ResponseTimer::adapt(uint32_t sampleMs) {
  // Zero means no sample yet, so the first sample becomes the average instead of being pulled
  // towards zero.
  if (smoothedMs == 0) smoothedMs = sampleMs;
  // Four parts old average to one part sample: 2000 then 4500 gives (8000 + 4500) * 2 / 10 = 2500,
  // and the time-out becomes 2500 * 13 / 10 = 3250.
  smoothedMs = ((smoothedMs * 4 + sampleMs) * 2) / 10;
  uint32_t timeout = smoothedMs * 13 / 10;
  if (timeout < kMinTimeoutMs) timeout = kMinTimeoutMs;
  if (timeout > kMaxTimeoutMs) timeout = kMaxTimeoutMs;
  timeoutMs = timeout;
}

SyncKeepAlive& SyncKeepAlive::instance() {
  return Installed<SyncKeepAlive>::getOrDie("SyncKeepAlive");
}

SyncKeepAlive* SyncKeepAlive::install(SyncKeepAlive* keepAlive) {
  return Installed<SyncKeepAlive>::exchange(keepAlive);
}

SyncKeepAlive::SyncKeepAlive(const UnitClock& clock) : clock_(clock) {}

// The framer's callback captures this Run, so a Run must stay at one address; only the unique_ptr
// that holds it is moved.
SyncKeepAlive::Run::Run(uint32_t address, uint16_t port)
    : address(address), port(port), framer([this](const uint8_t* bytes, size_t count, int) {
        packets.emplace_back(bytes, bytes + count);
      }) {}

// Defined here because the header only declares TcpClientSocket, and unique_ptr needs the complete
// type to delete it.
SyncKeepAlive::Run::~Run() = default;

SyncKeepAlive::~SyncKeepAlive() {
  std::lock_guard<std::mutex> hold(control_);
  if (current_) ending_.push_back(std::move(current_));
  // Every stop is raised before the first join, so the runs wind down side by side.
  for (auto& run : ending_) run->stop.raise();
  for (auto& run : ending_) run->thread.join();
}

bool SyncKeepAlive::start(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> hold(control_);
  if (current_) {
    current_->stop.raise();
    ending_.push_back(std::move(current_));
  }
  joinEnded();
  auto fresh = std::make_unique<Run>(address, port);
  try {
    Run* started = fresh.get();
    // The thread gets a plain pointer because `fresh` is moved into current_ below. If no thread
    // can be made there is no current run at all, the former one having been stopped already.
    fresh->thread = std::thread([this, started] { run(*started); });
  } catch (const std::system_error&) {
    DIAG_IF(CRITICAL_ERRORS) << "SyncKeepAlive::startDaemon()";
    return false;
  }
  current_ = std::move(fresh);
  return true;
}

void SyncKeepAlive::joinEnded() {
  for (auto it = ending_.begin(); it != ending_.end();) {
    // The thread clears `going` as its final step, so a run still going is left for a later call.
    if ((*it)->going) {
      ++it;
      continue;
    }
    (*it)->thread.join();  // past its last step
    it = ending_.erase(it);
  }
}

void SyncKeepAlive::stop() {
  DIAG_IF(COMMSCONTROLLER) << "SyncKeepAlive::stop()";
  std::lock_guard<std::mutex> hold(control_);
  // The run stays in current_, so isRunning() holds until its thread is over.
  if (current_) current_->stop.raise();
}

bool SyncKeepAlive::isRunning() const {
  std::lock_guard<std::mutex> hold(control_);
  return current_ && current_->going;
}

size_t SyncKeepAlive::runsEnding() const {
  std::lock_guard<std::mutex> hold(control_);
  size_t count = 0;
  for (const auto& run : ending_)
    if (run->going) ++count;
  return count;
}

SyncKeepAlive::ResponseTimer SyncKeepAlive::timer() const {
  std::lock_guard<std::mutex> hold(timerLock_);
  return timer_;
}

void SyncKeepAlive::run(Run& run) {
  State state = State::CONNECT;
  // A stop raised after a handler returned ERROR still skips handleErrorState, which leaves the
  // commissioning flag alone.
  while (state != State::EXIT && !run.stop.raised()) {
    switch (state) {
      case State::CONNECT:
        state = handleConnectState(run);
        break;
      case State::SLEEP:
        state = handleSleepState(run);
        break;
      case State::SEND:
        state = handleSendState(run);
        break;
      case State::RECV:
        state = handleRecvState(run);
        break;
      case State::ERROR:
        state = handleErrorState();
        break;
      case State::EXIT:
        break;
    }
  }
  // The socket goes before the flag, so whoever sees `going` false can count on the connection
  // being closed.
  run.socket.reset();
  run.going = false;
}

SyncKeepAlive::State SyncKeepAlive::handleConnectState(Run& run) {
  DIAG_IF(COMMSCONTROLLER) << "SyncKeepAlive::handleConnectState()";
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    if (run.stop.raised()) return State::EXIT;
    run.socket = std::make_unique<TcpClientSocket>();
    if (run.socket->connectNonBlocking(htonl(run.address), run.port, kConnectSeconds))
      return State::SLEEP;
    // Waits 1, 4 and 9 s, the last one also before giving up, so three quick refusals take 14 s to
    // reach ERROR.
    const int backOffSeconds = attempt * attempt;
    DIAG_IF(CRITICAL_ERRORS) << "SyncKeepAlive::handleConnectState() - backing off for " << std::hex
                             << backOffSeconds;
    if (!pause(run, backOffSeconds * 1000ULL)) return State::EXIT;
  }
  return State::ERROR;
}

SyncKeepAlive::State SyncKeepAlive::handleSleepState(Run& run) {
  DIAG_IF(COMMSCONTROLLER) << "SyncKeepAlive::handleSleepState()";
  if (!pause(run, kPingIntervalMs)) return State::EXIT;
  // Only a new connection or a good answer leads here, so the count covers misses in a row.
  run.misses = 0;
  return State::SEND;
}

SyncKeepAlive::State SyncKeepAlive::handleSendState(Run& run) {
  DIAG_IF(COMMSCONTROLLER) << " SyncKeepAlive::handleSendState()";
  if (run.socket->send(sync_keep_alive::kPing, sizeof sync_keep_alive::kPing) < 0)
    return State::ERROR;
  DIAG_IF(PAXON_LEVEL1) << "Tx packet " << std::hex << 0x70;
  run.sentAtMs = clock_.nowMs();
  return State::RECV;
}

SyncKeepAlive::State SyncKeepAlive::handleRecvState(Run& run) {
  DIAG_IF(COMMSCONTROLLER) << "SyncKeepAlive::handleRecvState()";
  std::vector<uint8_t> answer;
  const Received received = receivePacket(run, answer);
  if (received == Received::STOPPED) return State::EXIT;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    // Misses are sampled too, so silence lengthens the next wait: with a fresh timer and waits
    // that end on time, 3000 ms gives 3900, and that gives 4134.
    timer_.adapt(static_cast<uint32_t>(clock_.nowMs() - run.sentAtMs));
    run.answerWaitMs = timer_.timeoutMs;
  }
  DIAG_IF(ETHERNET) << "SyncKeepAlive::New readTimeout:" << std::hex << run.answerWaitMs;
  if (received == Received::GARBAGE) return State::ERROR;
  // Without a packet `answer` is empty and fails the length test, so a time-out and a bad echo
  // both count as a miss.
  if (isGoodAnswer(answer.data(), static_cast<int>(answer.size()))) return State::SLEEP;
  if (++run.misses < kMissesAllowed) return State::SEND;
  run.misses = 0;
  return State::ERROR;
}

SyncKeepAlive::State SyncKeepAlive::handleErrorState() {
  DIAG_IF(CRITICAL_ERRORS) << "SyncKeepAlive::handleErrorState";
  DynamicDB::instance().setCommissioning(false);
  return State::EXIT;
}

bool SyncKeepAlive::pause(Run& run, uint64_t unitMs) {
  pollfd stop{run.stop.fd(), POLLIN, 0};
  const uint64_t end = clock_.nowMs() + unitMs;
  for (;;) {
    const uint64_t now = clock_.nowMs();
    if (now >= end) return !run.stop.raised();
    // poll can return early, for instance on a signal, so the remaining time is worked out afresh
    // each round.
    const int ready = ::poll(&stop, 1, realPollTimeout(static_cast<long>(end - now)));
    if (ready > 0 || run.stop.raised()) return false;
  }
}

SyncKeepAlive::Received SyncKeepAlive::receivePacket(Run& run, std::vector<uint8_t>& packet) {
  uint8_t chunk[sync_keep_alive::kReceiveSize];
  // A packet left over from an earlier read answers this ping without touching the socket.
  // Otherwise all reads share one deadline, so an echo in pieces gets no extra time.
  while (run.packets.empty()) {
    const int ready = waitForAnswer(run);
    if (ready < 0) return Received::STOPPED;
    if (ready == 0) return Received::NONE;
    const int count = run.socket->receive(chunk, sizeof chunk);
    if (count <= 0) return Received::NONE;
    if (!run.framer.handle(chunk, count, run.socket->fd())) return Received::GARBAGE;
  }
  packet = std::move(run.packets.front());
  run.packets.pop_front();
  return Received::PACKET;
}

int SyncKeepAlive::waitForAnswer(Run& run) {
  pollfd fds[2] = {{run.socket->fd(), POLLIN, 0}, {run.stop.fd(), POLLIN, 0}};
  const uint64_t end = run.sentAtMs + run.answerWaitMs;
  for (;;) {
    const uint64_t now = clock_.nowMs();
    if (now >= end) return 0;
    const int ready = ::poll(fds, 2, realPollTimeout(static_cast<long>(end - now)));
    // The stop is looked at first, so it wins over bytes that arrived at the same moment.
    if (run.stop.raised() || (ready > 0 && fds[1].revents != 0)) return -1;
    // A closed connection also ends up here; the receive that follows reports it.
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) return 0;
  }
}

bool SyncKeepAlive::isGoodAnswer(const uint8_t* bytes, int count) const {
  // The length test comes first and guards the indexing: reading index 12 takes at least 13 bytes.
  const bool good = count > static_cast<int>(sync_keep_alive::kEchoFlagByte) &&
                    bytes[sync_keep_alive::kCommandByte] == sync_keep_alive::kEchoCommand &&
                    bytes[sync_keep_alive::kEchoFlagByte] == 1;
  if (count > static_cast<int>(sync_keep_alive::kCommandByte))
    DIAG_IF(PAXON_LEVEL1) << "Rx packet " << std::hex
                          << unsigned{bytes[sync_keep_alive::kCommandByte]};
  return good;
}
