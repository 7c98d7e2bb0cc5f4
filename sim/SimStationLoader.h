// A user station's firmware loader at the far end of a unit's data link
// (port 1..16, dev/dlout<port-1>), driven by a script: the polling end of
// the link, as SimUserStation is, running a list of steps one after another
// on a thread of its own while the switch's update engine runs its side.
// Between steps and while it waits it polls; each packet the switch sends
// is acknowledged, recorded in order and, when it asks who the station is
// (a ping), answered as SimUserStation answers it, unless the station is
// silent.
//
// Steps:
//   deliver(packet)      send the packet as an application message until
//                        the switch acknowledges it
//   await(command, ms)   poll until the switch sends a packet with
//                        `command`, for at most ms of real time
//   pollFor(ms)          poll for ms of real time
//   pause(ms)            send nothing for ms of real time
// A step that fails (nothing acknowledged, nothing awaited in time) is
// recorded as a problem and the script goes on. Every step is bounded in
// time, so every script ends.
//
// Locking: start(), stop(), join() and running() may be called from any
// thread; received() and problems() only while no script runs.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimUserStation.h"

namespace sim {

struct LoaderStep {
  enum class Action { Deliver, Await, PollFor, Pause };

  static constexpr int kAwaitMs = 20000;

  static LoaderStep deliver(Bytes packet) { return {Action::Deliver, std::move(packet), 0, 0}; }
  static LoaderStep await(uint8_t command, int ms = kAwaitMs) {
    return {Action::Await, {}, command, ms};
  }
  static LoaderStep pollFor(int ms) { return {Action::PollFor, {}, 0, ms}; }
  static LoaderStep pause(int ms) { return {Action::Pause, {}, 0, ms}; }

  Action action;
  Bytes packet;
  uint8_t command;
  int ms;
};

using LoaderScript = std::vector<LoaderStep>;

class SimStationLoader : public SimUserStation {
 public:
  SimStationLoader(const std::string& unitFolder, int port);
  // Stops a running script and waits for it.
  ~SimStationLoader() override;

  // Polls with fresh sequence numbers until the switch answers one poll,
  // for at most timeoutMs of real time; the answers to earlier polls are
  // read on the way. Call while no script runs: a switch that starts
  // listening drops what came before.
  bool awaitAnswer(int timeoutMs);
  // Runs `script` on the loader's thread; waits for an earlier script to
  // end first.
  void start(LoaderScript script);
  // Ends the step under way and the script early.
  void stop();
  // Waits until the script has ended.
  void join();
  bool running() const { return running_; }

  // Every packet the switch sent, oldest first.
  const std::vector<Bytes>& received() const { return received_; }
  // Those among them with `command`, in order.
  std::vector<Bytes> packetsWith(uint8_t command) const;

 private:
  void runScript(const LoaderScript& script);
  void runStep(const LoaderStep& step);
  // Polls once; true when the switch sent a packet with `command`.
  bool pollOnce(uint8_t command);
  // Polls until `command` comes (0: until the time is up); whether it came.
  bool pollUntil(uint8_t command, int ms);
  void pauseFor(int ms);

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
  std::vector<Bytes> received_;
};

}  // namespace sim
