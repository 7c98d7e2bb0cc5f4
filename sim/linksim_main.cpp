// linksim UNIT_FOLDER station|pod PORT
// Plugs a simulated user station (port 1..16) or server pod (129..192) into
// a simulated unit and sends each line of standard input to the switch as a
// packet written in hexadecimal ("60 60 01 FE"; blank lines and lines that
// start with "#" are skipped). Says on standard output what it does: that it
// plugged in, each packet sent and what the switch answered, each packet the
// switch sent, why a line was dropped and why it ends. At the end of the
// input it sends what is still queued, waits a moment for answers and exits.
//
//   echo "60 60 01 FE" | linksim unit station 3
//
// A link takes one device: plugging into a port in use unplugs the device
// that was there.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "matrixapp/base/PortNumbers.h"
#include "matrixapp/link/BDTPTransport.h"
#include "platform/DataLinks.h"
#include "sim/SimServerPod.h"
#include "sim/SimUserStation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(200);
// After the end of the input: how long answers are awaited.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr auto kPodDrainLimit = std::chrono::seconds(5);

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string hex(const sim::Bytes& bytes) {
  std::string text = sim::hexText(bytes);
  if (!text.empty()) text.pop_back();
  return text;
}

std::string plural(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

const char* ackName(uint8_t code) {
  switch (static_cast<BdtpAckCode>(code)) {
    case BdtpAckCode::AckOk:
      return "AckOk";
    case BdtpAckCode::AckRetry:
      return "AckRetry";
    case BdtpAckCode::AckIdle:
      return "AckIdle";
    case BdtpAckCode::AckFlushed:
      return "AckFlushed";
    case BdtpAckCode::AckBusy:
      return "AckBusy";
    case BdtpAckCode::AckInvalid:
      return "AckInvalid";
    case BdtpAckCode::AckPayload:
      return "AckPayload";
  }
  return "an unknown code";
}

// The packet a line of input stands for, or why the line is dropped.
struct ParsedLine {
  bool skipped = false;  // blank or a comment
  sim::Bytes packet;
  std::string problem;
};

ParsedLine parseLine(const std::string& line) {
  ParsedLine parsed;
  std::string digits;
  for (char c : line) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (digits.empty() && c == '#') break;
    if (!std::isxdigit(static_cast<unsigned char>(c))) {
      parsed.problem = std::string("'") + c + "' is not a hexadecimal digit";
      return parsed;
    }
    digits += c;
  }
  if (digits.empty()) {
    parsed.skipped = true;
    return parsed;
  }
  if (digits.size() % 2 != 0) {
    parsed.problem = "an odd number of hexadecimal digits";
    return parsed;
  }
  for (size_t i = 0; i < digits.size(); i += 2)
    parsed.packet.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  if (!BDTPTransport::fitsInFrame(parsed.packet.data(), parsed.packet.size()))
    parsed.problem = plural(parsed.packet.size(), "byte") + " do not fit in one link frame";
  return parsed;
}

// Lines of standard input, read on a thread of their own so that the link
// is served while the input waits.
class Input {
 public:
  Input() : thread_([this] { readAll(); }) { thread_.detach(); }

  // The next packet to send; lines that are dropped are reported here.
  bool take(sim::Bytes& packet) {
    std::lock_guard<std::mutex> hold(lock_);
    while (!lines_.empty()) {
      const std::string line = lines_.front();
      lines_.pop_front();
      ++lineNumber_;
      ParsedLine parsed = parseLine(line);
      if (parsed.skipped) continue;
      if (!parsed.problem.empty()) {
        say("line " + std::to_string(lineNumber_) + " dropped: " + parsed.problem);
        continue;
      }
      packet = parsed.packet;
      return true;
    }
    return false;
  }
  // Every line was read and taken.
  bool done() {
    std::lock_guard<std::mutex> hold(lock_);
    return ended_ && lines_.empty();
  }

 private:
  void readAll() {
    for (std::string line; std::getline(std::cin, line);) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    }
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
  }

  std::mutex lock_;  // guards the members below it
  std::deque<std::string> lines_;
  bool ended_ = false;
  int lineNumber_ = 0;
  std::thread thread_;
};

// Whether var/state/links shows a device on the port now.
bool portInUse(const std::string& folder, bool serverSide, int bit) {
  std::ifstream state(folder + "/var/state/links");
  std::string side, bits;
  while (state >> side >> bits) {
    if (side != (serverSide ? "servers" : "stations")) continue;
    return (std::strtoull(bits.c_str(), nullptr, 16) >> bit) & 1;
  }
  return false;
}

bool plugIn(sim::SimLinkPeer& peer, const std::string& folder, const std::string& what,
            bool serverSide, int bit, const std::string& device) {
  const bool inUse = portInUse(folder, serverSide, bit);
  if (!peer.plugIn()) {
    say("cannot plug into " + folder + device +
        ": no unit listens there (start matrixapp with MATRIX_ROOT=" + folder + " first)");
    return false;
  }
  say("plugged in as " + what + (inUse ? "; the device that was there is unplugged now" : ""));
  return true;
}

void linkLost() {
  say("the unit closed the link (another device plugged into this port, or matrixapp ended); "
      "exiting");
}

// Sends one packet as a station does, repeating it when the switch refuses
// it or does not answer, and says what happened to each attempt.
void deliver(sim::SimUserStation& station, const sim::Bytes& packet) {
  const uint8_t sequence = station.nextSequence();
  uint8_t next = sequence;
  BDTPTransport::nextSequenceNumber(next);
  station.setNextSequence(next);
  const std::string sent = "sent " + hex(packet) + ": ";
  for (int attempt = 1; attempt <= sim::SimUserStation::kMaxAttempts; ++attempt) {
    std::optional<sim::LinkFrame> answer = station.sendData(sequence, packet);
    if (!station.pluggedIn()) return;
    if (!answer) {
      say(sent + "no answer within " + std::to_string(sim::SimUserStation::kAnswerTimeoutMs) +
          " ms");
    } else if (!answer->valid) {
      say(sent + "the answer was no valid frame: " + hex(answer->wire));
    } else if (answer->type() != BdtpFrameType::Acknowledge || answer->payload.size() != 4) {
      say(sent + "answered with " + hex(answer->wire) + " instead of an acknowledge");
    } else if (answer->isAck(BdtpAckCode::AckOk)) {
      say(sent + "acknowledged (AckOk)");
      return;
    } else if (answer->isAck(BdtpAckCode::AckRetry)) {
      say(sent + "acknowledged as a repeat of the one before (AckRetry)");
      return;
    } else {
      say(sent + "refused (" + ackName(answer->payload[3]) + ")");
    }
  }
  say("gave up on " + hex(packet) + " after " + std::to_string(sim::SimUserStation::kMaxAttempts) +
      " attempts");
}

int runStation(const std::string& folder, int port) {
  sim::SimUserStation station(folder, port);
  const std::string device = "/dev/dlout" + std::to_string(port - 1);
  if (!plugIn(station, folder, "a user station into port " + std::to_string(port), false, port - 1,
              device))
    return 1;
  Input input;
  size_t sent = 0;
  Clock::time_point lingerEnd{};
  for (;;) {
    sim::Bytes packet;
    while (station.pluggedIn() && input.take(packet)) {
      deliver(station, packet);
      ++sent;
    }
    if (std::optional<sim::Bytes> received = station.pollForPacket(1))
      say("received " + hex(*received));
    if (!station.pluggedIn()) {
      linkLost();
      return 1;
    }
    if (input.done()) {
      if (lingerEnd == Clock::time_point{}) lingerEnd = Clock::now() + kLinger;
      if (Clock::now() >= lingerEnd) break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  say("end of input: " + plural(sent, "packet") + " sent; exiting");
  return 0;
}

// Reports what the switch sends a pod, and tells when the pod has sent
// what was queued: once it answers a poll that came after the last packet
// was queued with nothing (the switch polls again with a new sequence number
// without an acknowledge in between).
class PodWatch {
 public:
  explicit PodWatch(const sim::SimServerPod& pod) : pod_(pod) {}

  // Call right after queuing a packet.
  void queued() {
    queuedFrom_ = pod_.receivedFrames().size();
    unansweredPoll_ = -1;
    sending_ = true;
  }
  bool sending() const { return sending_; }

  // Says what came since the last call.
  void report() {
    const std::vector<sim::Bytes> packets = pod_.receivedPackets();
    for (; packetsSeen_ < packets.size(); ++packetsSeen_)
      say("received " + hex(packets[packetsSeen_]));
    if (!sending_) return;  // the frames matter only while packets go out
    const std::vector<sim::Bytes> frames = pod_.receivedFrames();
    for (size_t i = queuedFrom_; i < frames.size(); ++i) take(sim::SimLinkPeer::parse(frames[i]));
    queuedFrom_ = frames.size();
  }

 private:
  void take(const sim::LinkFrame& frame) {
    if (!frame.valid) return;
    if (frame.type() == BdtpFrameType::MasterQuery) {
      if (unansweredPoll_ >= 0 && unansweredPoll_ != frame.sequence()) sending_ = false;
      unansweredPoll_ = frame.sequence();
    } else if (frame.type() == BdtpFrameType::Acknowledge && frame.payload.size() == 4) {
      unansweredPoll_ = -1;
      const uint8_t code = frame.payload[3];
      say(std::string("the switch ") +
          (code == static_cast<uint8_t>(BdtpAckCode::AckOk) ? "acknowledged" : "refused") +
          " a packet of this pod (" + ackName(code) + ")");
    }
  }

  const sim::SimServerPod& pod_;
  size_t packetsSeen_ = 0;
  size_t queuedFrom_ = 0;    // the first frame not looked at
  int unansweredPoll_ = -1;  // sequence of the last poll not yet acknowledged
  bool sending_ = false;
};

int runPod(const std::string& folder, int port) {
  sim::SimServerPod pod(folder, port);
  const std::string device = "/dev/dlin" + std::to_string(port - kFirstServerPort);
  if (!plugIn(pod, folder, "a server pod into port " + std::to_string(port), true,
              port - kFirstServerPort, device))
    return 1;
  pod.start();
  Input input;
  PodWatch watch(pod);
  size_t queued = 0;
  Clock::time_point drainEnd{};
  for (;;) {
    sim::Bytes packet;
    while (input.take(packet)) {
      pod.queuePacket(packet);
      watch.queued();
      ++queued;
      say("queued " + hex(packet) + " as the answer to one of the switch's next polls");
    }
    watch.report();
    if (!pod.pluggedIn()) {
      linkLost();
      return 1;
    }
    if (input.done()) {
      if (!watch.sending()) break;
      if (drainEnd == Clock::time_point{}) drainEnd = Clock::now() + kPodDrainLimit;
      if (Clock::now() >= drainEnd) {
        say("end of input: the switch did not poll this pod for the queued packets within " +
            std::to_string(kPodDrainLimit.count()) + " s; exiting");
        return 1;
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  say("end of input: " + plural(queued, "packet") + " sent; exiting");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: linksim UNIT_FOLDER station|pod PORT\n");
    return 2;
  }
  const std::string kind = argv[2];
  const int port = std::atoi(argv[3]);
  if (kind == "station" && port >= 1 && port <= platform::DataLinks::kMaxStationLinks)
    return runStation(argv[1], port);
  if (kind == "pod" && port >= kFirstServerPort &&
      port < kFirstServerPort + platform::DataLinks::kMaxServerLinks)
    return runPod(argv[1], port);
  std::fprintf(stderr, "linksim: a station takes ports 1..16, a pod 129..192\n");
  return 2;
}
