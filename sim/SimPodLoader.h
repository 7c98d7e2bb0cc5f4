// A simulated server pod that takes a firmware update, on a unit's server
// port 129..192 (link socket dev/dlin<port-129>). Like SimServerPod it is
// the answering end of its link: each poll is answered with the oldest
// packet queued for the switch, or AckIdle, each application message with
// AckOk (AckRetry for a repeat of the frame before it).
//
// In its application it identifies itself as SimServerPod does
// (DevicePersona). The switch's Control UPGRADE FIRMWARE for its Uid starts
// its boot loader: by default the pod drops its link for a moment and plugs
// it in again, as a pod does when it restarts. In the loader (application
// version 0) it answers the switch's transfer messages:
//   init (PROGRAM_INIT, PROGRAM_FPGA_INIT)  begins an image and asks for
//                                           sector 0
//   sector n (DOWNLOAD, PROGRAM_FPGA)       stores the 128 bytes at n x 128
//                                           and asks for sector n + 1
//   run                                     closes the image; the pod then
//                                           runs its new version and
//                                           answers GET INFO with it
// The switch ends an image by not sending the sector asked for: its next
// message is a run or the next image's init, which closes the image too.
// Each request is queued before the message that asks for it is
// acknowledged, so the switch's next poll brings it. A transfer message
// that is not in the switch's form is recorded as a problem.
//
// Knobs, set before the upgrade command: stay silent in the loader (no
// requests), reject each image (SoftwareUpgrade INVALID UPDATE FILE to the
// switch instead of a request), ask for a sector again, stay unplugged
// after the upgrade command, skip the re-plug.
//
// Threads: start() and stop() from the test's thread; the pod's own thread
// serves the link. The knobs are atomic; lock_ guards the persona, the
// images, the received packets and the queue for the switch.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/SimLinkPeer.h"
#include "sim/SimPackets.h"
#include "sim/SimPollAnswers.h"

namespace sim {

class SimPodLoader : public SimLinkPeer {
 public:
  // How long the link stays down while the pod restarts (real time).
  static constexpr int kReplugPauseMs = 20;
  // The version the pod runs after an image was run.
  static constexpr uint32_t kNewApplicationVersion = kApplicationVersion + 1;

  // One image the switch sent after an init, in the order they came.
  struct Image {
    uint8_t initScp = 0;
    uint8_t downloadScp = 0;        // of its sectors; 0 when none came
    std::vector<uint16_t> sectors;  // numbers as they came, repeats included
    Bytes data;                     // sector n at n x 128
    bool run = false;               // a run message closed it
  };

  // The pod's Uid is family 0x10 with its port in bytes 4 and 5; its name
  // "pod-<port>".
  SimPodLoader(const std::string& unitFolder, int port);
  ~SimPodLoader() override;

  // Serves the link on a thread of its own until stop(); plug in first.
  void start();
  void stop();

  void setSilent(bool silent) { silent_ = silent; }
  void setRejecting(bool rejecting) { rejecting_ = rejecting; }
  // Sector `sector` of every image is asked for `extraTimes` more times
  // before the next one.
  void repeatSector(uint16_t sector, int extraTimes);
  void setStayUnplugged(bool stay) { stayUnplugged_ = stay; }
  void setReplug(bool replug) { replug_ = replug; }

  Bytes uid() const;
  std::string name() const;
  uint32_t applicationVersion() const;
  int upgradeCommands() const;
  bool inLoader() const;
  std::vector<Image> images() const;
  // Application packets taken (repeats not counted), in order.
  std::vector<Bytes> receivedPackets() const;

 private:
  void serve();
  void answer(const LinkFrame& frame);
  void answerPoll(uint8_t sequence);
  void answerData(const LinkFrame& frame);
  // Acts on a packet before it is acknowledged; whether it was the
  // upgrade command.
  bool take(const Bytes& packet);
  void takeTransfer(const Bytes& packet);
  void beginImage(uint8_t initScp);
  void storeSector(uint8_t downloadScp, uint16_t sector, const Bytes& packet);
  void closeImage(bool run);
  void restart();
  bool pauseFor(int ms) const;

  std::atomic<bool> running_{false};
  std::atomic<bool> silent_{false};
  std::atomic<bool> rejecting_{false};
  std::atomic<bool> stayUnplugged_{false};
  std::atomic<bool> replug_{true};
  std::atomic<int> repeatedSector_{-1};
  std::atomic<int> repeatTimes_{0};
  std::thread thread_;

  mutable std::mutex lock_;  // guards the members below it
  DevicePersona persona_;
  Bytes switchUid_;  // source of the upgrade command
  bool inLoader_ = false;
  bool imageOpen_ = false;
  int upgradeCommands_ = 0;
  std::vector<Image> images_;
  std::vector<Bytes> received_;
  std::deque<Bytes> outgoing_;
  int repeatsLeft_ = 0;  // of the repeated sector in the open image

  SimPollAnswers pollAnswers_;  // thread-only
};

}  // namespace sim
