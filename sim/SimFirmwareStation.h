// A simulated user station with its firmware loader, on a unit's port 1..16
// (dev/dlout<port-1>): it polls the switch continuously on a thread of its
// own, whoever serves the link (the link slave or the update engine), and
//   - answers a DevicePing with its DeviceEcho, and the switch's other
//     identity requests as SimUserStation does;
//   - on the switch's Control UPGRADE FIRMWARE for its Uid starts a new
//     image and asks for sector 0;
//   - stores each sector it asked for and asks for the next one;
//   - on the run message closes the image, checks its CRC (the file is the
//     longest prefix of the sectors that carries one) and pings the switch
//     at once, as a station starting its new firmware does.
// A poll the link leaves unanswered (nobody serves it just then) is
// repeated after a short wait; late answers are skipped, repeated packets
// taken once.
//
// Knobs, set from any thread while the station runs, each for a number of
// times (kEveryTime: without end):
//   failEchoes(Silent | Short)  pings get no echo, or one whose payload
//                               lacks the port byte
//   stallAfter(sector, ms)      after storing `sector` of an image the
//                               station waits ms (real time) before it asks
//                               for the next one, polling on meanwhile
//   askAfter(sector, next)      on getting `sector` (stored, or sent again
//                               as asked) the station asks for `next`: a
//                               lower, the same, a later or a past-the-end
//                               sector; several such knobs may be set
// A new image (a new UPGRADE FIRMWARE) drops a request still waiting.
//
// Locking: the station's link is used by its thread alone while it runs;
// the knobs and what it recorded are guarded by `mutex_` and may be used
// from any thread. Stop the station before its link or problems() are used
// otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimUserStation.h"

namespace sim {

class SimFirmwareStation : public SimUserStation {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kEveryTime = -1;

  enum class EchoFault { Silent, Short };

  // What the station saw and did, in order.
  struct Event {
    enum class Kind {
      SwitchPing,      // a DevicePing of the switch came
      EchoSent,        // answered it (value: the echo's payload size)
      UpgradeCommand,  // a Control UPGRADE FIRMWARE for this station came
      SectorAsked,     // value: the sector asked for
      SectorStored,    // value: the sector stored
      ImageRun,        // the run message closed an image (value: its index)
      StationPing,     // pinged the switch after a run
      SwitchEcho,      // a DeviceEcho of the switch came
    };
    Kind kind;
    int value;
    Clock::time_point at;
  };

  // An image the run message closed: the file recovered from its sectors
  // (empty when no prefix carries a valid CRC) and the sectors themselves.
  struct Image {
    Bytes file;
    bool crcValid = false;
    Bytes sectors;
  };

  SimFirmwareStation(const std::string& unitFolder, int port);
  // Stops the station's thread.
  ~SimFirmwareStation() override;

  // Starts polling on the station's own thread; stop() ends it.
  void start();
  void stop();

  void failEchoes(EchoFault fault, int times = kEveryTime);
  void stallAfter(uint16_t sector, int realMs, int times = kEveryTime);
  void askAfter(uint16_t sector, uint16_t next, int times = kEveryTime);
  // Back to a station without faults.
  void clearKnobs();

  std::vector<Event> events() const;
  // The times of the events of `kind`, oldest first.
  std::vector<Clock::time_point> timesOf(Event::Kind kind) const;
  std::vector<Image> images() const;
  // Every packet of the switch with `command`, repeats left out, oldest
  // first.
  std::vector<Bytes> packetsWith(uint8_t command) const;
  // What the station found wrong (problems()) is read once it stopped.

 private:
  // A knob: how often it still acts, and its values.
  struct Knob {
    int timesLeft = 0;
    int value = 0;
    uint16_t sector = 0;
    // Whether the knob acts now; counts the time down.
    bool take();
  };
  struct PendingRequest {
    uint16_t sector;
    Clock::time_point due;
  };

  void run();
  // One poll; the packet the switch answered with, acknowledged.
  std::optional<Bytes> pollOnce();
  // Sends `packet` until the switch acknowledges it (a few tries).
  bool send(const Bytes& packet);
  // The switch's answer to the frame with `sequence`: an application
  // message whatever its sequence (a repeat keeps that of the poll that
  // first carried it), an acknowledge only with `sequence`.
  std::optional<LinkFrame> answerTo(uint8_t sequence);
  uint8_t takeSequence();

  void handle(const Bytes& packet);
  void answerPing();
  void startImage();
  void storeSector(uint16_t number, const Bytes& data);
  void closeImage();
  void askDueSector();
  void record(Event::Kind kind, int value = 0);
  bool isUpgradeForMe(const Bytes& packet) const;

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  // The station's thread alone: the image under way and its next request.
  bool loading_ = false;
  Bytes sectors_;
  std::optional<PendingRequest> pending_;
  std::optional<Bytes> lastTaken_;
  uint8_t lastTakenSequence_ = 0;

  mutable std::mutex mutex_;  // guards the members below
  Knob silentEchoes_;
  Knob shortEchoes_;
  Knob stall_;
  std::vector<Knob> detours_;  // askAfter: value is the next sector
  std::vector<Event> events_;
  std::vector<Image> images_;
  std::vector<Bytes> received_;
};

}  // namespace sim
