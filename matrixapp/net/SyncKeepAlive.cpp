#include "matrixapp/net/SyncKeepAlive.h"

#include <arpa/inet.h>
#include <poll.h>

#include <cerrno>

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
  if (smoothedMs == 0) smoothedMs = sampleMs;
  smoothedMs = ((smoothedMs * 4 + sampleMs) * 2) / 10;
  uint32_t timeout = smoothedMs * 13 / 10;
  if (timeout < kMinTimeoutMs) timeout = kMinTimeoutMs;
  if (timeout > kMaxTimeoutMs) timeout = kMaxTimeoutMs;
  timeoutMs = timeout;
}

SyncKeepAlive& SyncKeepAlive::instance() {
  return Installed<SyncKeepAlive>::getOr([] { return new SyncKeepAlive(); });
}

SyncKeepAlive* SyncKeepAlive::install(SyncKeepAlive* keepAlive) {
  return Installed<SyncKeepAlive>::exchange(keepAlive);
}

SyncKeepAlive::SyncKeepAlive(const UnitClock& clock) : clock_(clock) {}

SyncKeepAlive::~SyncKeepAlive() {
  std::lock_guard<std::mutex> hold(control_);
  stop_.raise();
  if (thread_.joinable()) thread_.join();
}

bool SyncKeepAlive::start(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> hold(control_);
  stop_.raise();
  if (thread_.joinable()) thread_.join();
  stop_.reset();
  address_ = address;
  port_ = port;
  misses_ = 0;
  running_ = true;
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    running_ = false;
    if (Debug::on(CRITICAL_ERRORS)) Diag() << "SyncKeepAlive::startDaemon()";
    return false;
  }
  return true;
}

void SyncKeepAlive::stop() {
  if (Debug::on(COMMSCONTROLLER)) Diag() << "SyncKeepAlive::stop()";
  stop_.raise();
}

bool SyncKeepAlive::isRunning() const { return running_; }

SyncKeepAlive::ResponseTimer SyncKeepAlive::timer() const {
  std::lock_guard<std::mutex> hold(timerLock_);
  return timer_;
}

void SyncKeepAlive::run() {
  State state = State::CONNECT;
  while (state != State::EXIT && !stop_.raised()) {
    switch (state) {
      case State::CONNECT:
        state = handleConnectState();
        break;
      case State::SLEEP:
        state = handleSleepState();
        break;
      case State::SEND:
        state = handleSendState();
        break;
      case State::RECV:
        state = handleRecvState();
        break;
      case State::ERROR:
        state = handleErrorState();
        break;
      case State::EXIT:
        break;
    }
  }
  socket_.reset();
  running_ = false;
}

SyncKeepAlive::State SyncKeepAlive::handleConnectState() {
  if (Debug::on(COMMSCONTROLLER)) Diag() << "SyncKeepAlive::handleConnectState()";
  for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
    if (stop_.raised()) return State::EXIT;
    socket_ = std::make_unique<TcpClientSocket>();
    if (socket_->connectNonBlocking(htonl(address_), port_, kConnectSeconds)) return State::SLEEP;
    const int backOffSeconds = attempt * attempt;
    if (Debug::on(CRITICAL_ERRORS))
      Diag() << "SyncKeepAlive::handleConnectState() - backing off for " << std::hex
             << backOffSeconds;
    if (!pause(backOffSeconds * 1000ULL)) return State::EXIT;
  }
  return State::ERROR;
}

SyncKeepAlive::State SyncKeepAlive::handleSleepState() {
  if (Debug::on(COMMSCONTROLLER)) Diag() << "SyncKeepAlive::handleSleepState()";
  if (!pause(kPingIntervalMs)) return State::EXIT;
  misses_ = 0;
  return State::SEND;
}

SyncKeepAlive::State SyncKeepAlive::handleSendState() {
  if (Debug::on(COMMSCONTROLLER)) Diag() << " SyncKeepAlive::handleSendState()";
  if (socket_->send(sync_keep_alive::kPing, sizeof sync_keep_alive::kPing) < 0) return State::ERROR;
  if (Debug::on(PAXON_LEVEL1)) Diag() << "Tx packet " << std::hex << 0x70;
  sentAtMs_ = clock_.nowMs();
  return State::RECV;
}

SyncKeepAlive::State SyncKeepAlive::handleRecvState() {
  if (Debug::on(COMMSCONTROLLER)) Diag() << "SyncKeepAlive::handleRecvState()";
  uint8_t answer[sync_keep_alive::kReceiveSize];
  int count = 0;
  const int ready = waitForAnswer();
  if (ready < 0) return State::EXIT;
  if (ready > 0) count = socket_->receive(answer, sizeof answer);
  uint32_t timeoutMs;
  {
    std::lock_guard<std::mutex> hold(timerLock_);
    timer_.adapt(static_cast<uint32_t>(clock_.nowMs() - sentAtMs_));
    timeoutMs = timer_.timeoutMs;
  }
  if (Debug::on(ETHERNET)) Diag() << "SyncKeepAlive::New readTimeout:" << std::hex << timeoutMs;
  if (isGoodAnswer(answer, count)) return State::SLEEP;
  if (++misses_ < kMissesAllowed) return State::SEND;
  misses_ = 0;
  return State::ERROR;
}

SyncKeepAlive::State SyncKeepAlive::handleErrorState() {
  if (Debug::on(CRITICAL_ERRORS)) Diag() << "SyncKeepAlive::handleErrorState";
  DynamicDB::instance().setCommissioning(false);
  return State::EXIT;
}

bool SyncKeepAlive::pause(uint64_t unitMs) {
  pollfd stop{stop_.fd(), POLLIN, 0};
  const uint64_t end = clock_.nowMs() + unitMs;
  for (;;) {
    const uint64_t now = clock_.nowMs();
    if (now >= end) return !stop_.raised();
    const int ready = ::poll(&stop, 1, realPollTimeout(static_cast<long>(end - now)));
    if (ready > 0 || stop_.raised()) return false;
  }
}

int SyncKeepAlive::waitForAnswer() {
  pollfd fds[2] = {{socket_->fd(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
  const uint64_t end = sentAtMs_ + timer().timeoutMs;
  for (;;) {
    const uint64_t now = clock_.nowMs();
    if (now >= end) return 0;
    const int ready = ::poll(fds, 2, realPollTimeout(static_cast<long>(end - now)));
    if (stop_.raised() || (ready > 0 && fds[1].revents != 0)) return -1;
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) return 0;
  }
}

bool SyncKeepAlive::isGoodAnswer(const uint8_t* bytes, int count) const {
  const bool good = count > static_cast<int>(sync_keep_alive::kEchoFlagByte) &&
                    bytes[sync_keep_alive::kCommandByte] == sync_keep_alive::kEchoCommand &&
                    bytes[sync_keep_alive::kEchoFlagByte] == 1;
  if (count > static_cast<int>(sync_keep_alive::kCommandByte) && Debug::on(PAXON_LEVEL1))
    Diag() << "Rx packet " << std::hex << unsigned{bytes[sync_keep_alive::kCommandByte]};
  return good;
}
