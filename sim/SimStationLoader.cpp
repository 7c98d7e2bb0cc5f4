/*
 * Plays a script on a thread of its own, one step after another, polling and delivering through
 * SimUserStation. stop() only raises a flag that the script looks at between steps, polls and
 * sleeps, so it takes join() to know that the thread is done. received_ has no lock: the script's
 * thread appends to it, and others may read it once that thread has ended.
 */
#include "sim/SimStationLoader.h"

#include <chrono>

namespace sim {

namespace {

using LoaderClock = std::chrono::steady_clock;

constexpr auto kLoaderIdlePause = std::chrono::milliseconds(2);
constexpr auto kLoaderPauseSlice = std::chrono::milliseconds(5);
constexpr int kLoaderPollAnswerMs = 2000;
// How long a probing poll waits for its answer before the next one goes.
constexpr int kLoaderProbeMs = 20;

std::string commandText(uint8_t command) { return hexText({command}); }

}  // namespace

SimStationLoader::SimStationLoader(const std::string& unitFolder, int port)
    : SimUserStation(unitFolder, port) {}

SimStationLoader::~SimStationLoader() {
  stop();
  join();
}

// Each turn sends a poll with a new number and gives it 20 ms. If poll 5 goes unanswered and its
// late answer arrives after poll 6 went out, the inner loop discards it and reads on for the
// answer to 6.
bool SimStationLoader::awaitAnswer(int timeoutMs) {
  const auto deadline = LoaderClock::now() + std::chrono::milliseconds(timeoutMs);
  while (LoaderClock::now() < deadline) {
    uint8_t sequence = nextSequence();
    uint8_t following = sequence;
    BDTPTransport::nextSequenceNumber(following);
    setNextSequence(following);
    if (!sendPoll(sequence)) return false;
    std::optional<LinkFrame> answer = receiveFrame(kLoaderProbeMs);
    if (!answer) continue;
    while (answer && answer->sequence() != sequence) answer = receiveFrame(kLoaderPollAnswerMs);
    return answer.has_value();
  }
  return false;
}

void SimStationLoader::start(LoaderScript script) {
  // Assigning to a std::thread that is still joinable terminates the program, and clearing
  // stopping_ before the old script has ended could undo a stop() meant for it.
  join();
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this, script = std::move(script)] {
    runScript(script);
    running_ = false;
  });
}

void SimStationLoader::stop() { stopping_ = true; }

void SimStationLoader::join() {
  if (thread_.joinable()) thread_.join();
}

std::vector<Bytes> SimStationLoader::packetsWith(uint8_t command) const {
  std::vector<Bytes> found;
  for (const Bytes& packet : received_) {
    if (commandOf(packet) == command) found.push_back(packet);
  }
  return found;
}

void SimStationLoader::runScript(const LoaderScript& script) {
  for (const LoaderStep& step : script) {
    if (stopping_) return;
    runStep(step);
  }
}

void SimStationLoader::runStep(const LoaderStep& step) {
  switch (step.action) {
    case LoaderStep::Action::Deliver:
      if (!deliver(step.packet)) noteProblem("not acknowledged: " + hexText(step.packet));
      break;
    case LoaderStep::Action::Await:
      // Only packets polled from here on count, not those recorded by earlier steps. A wait cut
      // short by stop() is not noted as a problem.
      if (!pollUntil(step.command, step.ms) && !stopping_) {
        noteProblem("no packet " + commandText(step.command) + "within " + std::to_string(step.ms) +
                    " ms");
      }
      break;
    case LoaderStep::Action::PollFor:
      pollUntil(0, step.ms);
      break;
    case LoaderStep::Action::Pause:
      pauseFor(step.ms);
      break;
  }
}

bool SimStationLoader::pollOnce(uint8_t command) {
  const std::optional<Bytes> packet = pollForPacket(1, kLoaderPollAnswerMs);
  if (!packet) {
    // Keeps pollUntil from polling without a break while there is nothing to fetch.
    std::this_thread::sleep_for(kLoaderIdlePause);
    return false;
  }
  received_.push_back(*packet);
  return command != 0 && commandOf(*packet) == command;
}

bool SimStationLoader::pollUntil(uint8_t command, int ms) {
  const auto deadline = LoaderClock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && LoaderClock::now() < deadline) {
    if (pollOnce(command)) return true;
  }
  return false;
}

void SimStationLoader::pauseFor(int ms) {
  const auto deadline = LoaderClock::now() + std::chrono::milliseconds(ms);
  // Sleeping in short slices lets stop() end a long pause early.
  while (!stopping_ && LoaderClock::now() < deadline)
    std::this_thread::sleep_for(kLoaderPauseSlice);
}

}  // namespace sim
