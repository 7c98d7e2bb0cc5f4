/*
 * Runs a simulated pod on its own thread, which receives frames, records them and answers them,
 * while a test queues packets and reads the records from another thread. serve passes each frame
 * to answer, which applies the silent, ignore and refuse settings before a poll or message is
 * handled. Replies to messages are not sent at once but join the same queue as the test's packets
 * and leave on later polls. lock_ guards what both threads touch, and the switches are atomic.
 */
#include "sim/SimServerPod.h"

#include <chrono>

#include "matrixapp/base/PortNumbers.h"

namespace sim {

namespace {

constexpr int kReceiveSliceMs = 20;  // how often the thread looks at stop()
constexpr uint8_t kPodFamily = 0x10;
constexpr auto kInboxLookPause = std::chrono::milliseconds(2);

}  // namespace

SimServerPod::SimServerPod(const std::string& unitFolder, int port)
    : SimLinkPeer(unitFolder, "dlin" + std::to_string(port - kFirstServerPort)),
      port_(port),
      persona_{deviceUid(kPodFamily, static_cast<uint16_t>(port)), kOwnLinkPort,
               "pod-" + std::to_string(port)} {}

// The thread uses this object's members, and destroying a std::thread that is still joinable ends
// the program, so it is joined first.
SimServerPod::~SimServerPod() { stop(); }

void SimServerPod::start() {
  // A second start while running does nothing; assigning to a joinable thread_ would end the
  // program.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { serve(); });
}

void SimServerPod::stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void SimServerPod::queuePacket(const Bytes& packet) {
  std::lock_guard<std::mutex> hold(lock_);
  outgoing_.push_back(packet);
}

std::vector<Bytes> SimServerPod::receivedPackets() const {
  std::lock_guard<std::mutex> hold(lock_);
  return received_;
}

std::vector<Bytes> SimServerPod::receivedFrames() const {
  std::lock_guard<std::mutex> hold(lock_);
  return frames_;
}

size_t SimServerPod::pollsReceived() const {
  std::lock_guard<std::mutex> hold(lock_);
  return polls_;
}

bool SimServerPod::waitForPackets(size_t count, int timeoutMs) const {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (receivedPackets().size() < count) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::optional<Bytes> SimServerPod::waitFor(uint8_t command, const PacketTest& accept,
                                           int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      // The lock ends with this block, so the pod's thread can add packets during the pause.
      // accept must not call this pod's locking methods, as lock_ is not recursive.
      std::lock_guard<std::mutex> hold(lock_);
      if (std::optional<Bytes> found = takeFirst(inbox_, command, accept)) return found;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kInboxLookPause);
  }
}

Bytes SimServerPod::uid() const {
  std::lock_guard<std::mutex> hold(lock_);
  return persona_.uid;
}

void SimServerPod::setUid(const Bytes& uid) {
  std::lock_guard<std::mutex> hold(lock_);
  persona_.uid = uid;
}

std::string SimServerPod::name() const {
  std::lock_guard<std::mutex> hold(lock_);
  return persona_.name;
}

void SimServerPod::setApplicationVersion(uint32_t version) {
  std::lock_guard<std::mutex> hold(lock_);
  persona_.applicationVersion = version;
}

void SimServerPod::setCapabilities(uint32_t capabilities) {
  std::lock_guard<std::mutex> hold(lock_);
  persona_.capabilities = capabilities;
}

void SimServerPod::serve() {
  while (running_) {
    if (std::optional<LinkFrame> frame = receiveFrame(kReceiveSliceMs)) answer(*frame);
  }
}

void SimServerPod::answer(const LinkFrame& frame) {
  {
    // Recorded before any check, so invalid, ignored and refused frames appear in frames_ too.
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back(frame.wire);
    if (frame.type() == BdtpFrameType::MasterQuery) ++polls_;
  }
  if (!frame.valid || silent_) return;
  // Ignoring uses up its count before refusing starts: with both set to 1, the first valid frame
  // gets no answer and the second gets AckInvalid. Neither reaches pollAnswers_, so a retry is not
  // taken for a repeat of them.
  if (ignore_ > 0) {
    --ignore_;
    return;
  }
  if (refuse_ > 0) {
    --refuse_;
    sendAck(frame.sequence(), BdtpAckCode::AckInvalid);
    return;
  }
  switch (frame.type()) {
    case BdtpFrameType::MasterQuery:
      answerPoll(frame);
      break;
    case BdtpFrameType::ApplicationMessage:
      answerData(frame);
      break;
    default:
      break;  // the switch's acknowledges need no answer
  }
}

void SimServerPod::answerPoll(const LinkFrame& frame) {
  // Called without lock_ held, because pollAnswers_ locks it itself.
  pollAnswers_.answerPoll(*this, frame.sequence(), outgoing_, lock_);
}

void SimServerPod::answerData(const LinkFrame& frame) {
  if (pollAnswers_.answeredAsRepeat(*this, frame.sequence())) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back(frame.payload);
    inbox_.push_back(frame.payload);
    if (std::optional<Bytes> reply = identityAnswer(frame.payload, persona_))
      outgoing_.push_back(*reply);
  }
  // Sent only after the reply is queued, so a poll that follows the acknowledge can already find
  // it.
  sendAck(frame.sequence(), BdtpAckCode::AckOk);
}

}  // namespace sim
