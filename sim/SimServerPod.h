// A simulated server pod on a unit's server port 129..192 (link socket
// dev/dlin<port-129>). A pod is the answering end: on its own thread it
// answers each poll with the oldest packet queued for the switch, or with
// AckIdle, and each application message with AckOk (AckRetry for a repeat
// of the frame before it), recording what it receives. A repeated poll
// after a packet answer gets the same packet again. It can be told to stay
// silent or to ignore or refuse the next frames, to exercise the switch's
// retries.
//
// Like a real pod it identifies itself (DevicePersona): a DevicePing is
// answered with its DeviceEcho, a ComponentIdRequest with its block list,
// System GET INFO with its SystemInfo and Configure GET NAME with its name,
// each queued for the next poll. In its boot loader (application version 0)
// it answers only the component-id request. waitFor takes the packets a
// test waits for from an inbox of everything received.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "sim/SimLinkPeer.h"
#include "sim/SimPackets.h"
#include "sim/SimPollAnswers.h"

namespace sim {

class SimServerPod : public SimLinkPeer {
 public:
  static constexpr int kWaitMs = 5000;
  // The pod's own number of its link, as its echo carries it.
  static constexpr uint8_t kOwnLinkPort = 1;

  // The pod's Uid is family 0x10 with its port in bytes 4 and 5; its name
  // "pod-<port>".
  SimServerPod(const std::string& unitFolder, int port);
  ~SimServerPod() override;

  // Answers frames on a thread of its own until stop().
  void start();
  void stop();

  // Sent as the answer to a later poll, oldest first.
  void queuePacket(const Bytes& packet);
  // While silent, frames get no answer.
  void setSilent(bool silent) { silent_ = silent; }
  // The next n frames get no answer / an AckInvalid.
  void ignoreNext(int n) { ignore_ = n; }
  void refuseNext(int n) { refuse_ = n; }

  // Application packets taken (duplicates not counted), in order.
  std::vector<Bytes> receivedPackets() const;
  // Every frame that arrived, as received.
  std::vector<Bytes> receivedFrames() const;
  size_t pollsReceived() const;
  // Waits up to timeoutMs (real time) until `count` packets were taken.
  bool waitForPackets(size_t count, int timeoutMs) const;
  // The oldest packet received and not yet taken by waitFor with `command`
  // that `accept` takes (any, without one), waiting up to timeoutMs (real
  // time) for it to come. Nothing when none came in time.
  std::optional<Bytes> waitFor(uint8_t command, const PacketTest& accept = {},
                               int timeoutMs = kWaitMs);

  int port() const { return port_; }
  Bytes uid() const;
  void setUid(const Bytes& uid);
  std::string name() const;
  // 0 puts the pod in its boot loader.
  void setApplicationVersion(uint32_t version);
  // Software capabilities its block list reports (capability::kMdm, ...):
  // with switching capabilities it takes part in its routes itself.
  void setCapabilities(uint32_t capabilities);

 private:
  void serve();
  void answer(const LinkFrame& frame);
  void answerPoll(const LinkFrame& frame);
  void answerData(const LinkFrame& frame);

  const int port_;
  std::atomic<bool> running_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> ignore_{0};
  std::atomic<int> refuse_{0};
  std::thread thread_;
  mutable std::mutex lock_;  // guards the members below it
  DevicePersona persona_;
  std::deque<Bytes> outgoing_;
  std::vector<Bytes> received_;
  std::deque<Bytes> inbox_;  // received, not yet taken by waitFor
  std::vector<Bytes> frames_;
  size_t polls_ = 0;
  SimPollAnswers pollAnswers_;  // thread-only
};

}  // namespace sim
