/*
 * Acts as the polling end of a link: a frame goes out, an answer comes back, and exchange() checks
 * it. pollForPacket and deliver build on that, both drawing their numbers from sequence_, and
 * waitFor builds on pollForPacket, with inbox_ holding the packets it passes over. None of these
 * members is locked, so one thread at a time may drive a station.
 */
#include "sim/SimUserStation.h"

#include <chrono>
#include <thread>

namespace sim {

namespace {

constexpr uint8_t kStationFamily = 0x40;
constexpr auto kIdlePollPause = std::chrono::milliseconds(2);

}  // namespace

SimUserStation::SimUserStation(const std::string& unitFolder, int port)
    : SimLinkPeer(unitFolder, "dlout" + std::to_string(port - 1)),
      port_(port),
      persona_{deviceUid(kStationFamily, static_cast<uint16_t>(port)), kOwnLinkPort,
               "station-" + std::to_string(port)} {}

uint8_t SimUserStation::takeSequence() {
  uint8_t sequence = sequence_;
  BDTPTransport::nextSequenceNumber(sequence_);
  return sequence;
}

// Callers send the frame while evaluating `sent`, so it is out before the wait begins. A wrong
// sequence number or type is noted as a problem, yet the answer is still returned; an invalid
// frame comes back unchecked, so callers must test `valid` themselves.
std::optional<LinkFrame> SimUserStation::exchange(uint8_t sequence, bool sent, int timeoutMs,
                                                  const char* what) {
  if (!sent) return std::nullopt;
  std::optional<LinkFrame> answer = receiveFrame(timeoutMs);
  if (!answer || !answer->valid) return answer;
  if (answer->sequence() != sequence) {
    noteProblem(std::string(what) + " " + std::to_string(sequence) + " answered with sequence " +
                std::to_string(answer->sequence()));
  }
  BdtpFrameType type = answer->type();
  if (type != BdtpFrameType::Acknowledge && type != BdtpFrameType::ApplicationMessage) {
    noteProblem(std::string(what) + " answered with frame type " + std::to_string(int(type)));
  }
  return answer;
}

std::optional<LinkFrame> SimUserStation::poll(uint8_t sequence, int timeoutMs) {
  return exchange(sequence, sendPoll(sequence), timeoutMs, "poll");
}

std::optional<LinkFrame> SimUserStation::sendData(uint8_t sequence, const Bytes& packet,
                                                  int timeoutMs) {
  std::optional<LinkFrame> answer = exchange(
      sequence, sendFrame(BdtpFrameType::ApplicationMessage, sequence, packet), timeoutMs, "data");
  if (answer && answer->valid && answer->type() != BdtpFrameType::Acknowledge) {
    noteProblem("data frame answered with something else than an acknowledge");
  }
  return answer;
}

std::optional<Bytes> SimUserStation::pollForPacket(int maxPolls, int timeoutMs) {
  for (int i = 0; i < maxPolls; ++i) {
    uint8_t sequence = takeSequence();
    std::optional<LinkFrame> answer = poll(sequence, timeoutMs);
    if (answer && answer->valid && answer->isApplicationMessage()) {
      // The acknowledge repeats the poll's number and goes out before any reply, which takes the
      // next one: a ping fetched by poll 7 is acknowledged with 7 and answered with 8. A silent
      // station still acknowledges.
      sendAck(sequence, BdtpAckCode::AckOk);
      if (commandOf(answer->payload) == command::kDeviceEcho) echoed_ = true;
      if (silent_) return answer->payload;
      if (std::optional<Bytes> reply = identityAnswer(answer->payload, persona_)) deliver(*reply);
      return answer->payload;
    }
  }
  return std::nullopt;
}

std::optional<Bytes> SimUserStation::waitFor(uint8_t command, const PacketTest& accept,
                                             int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Searching before looking at the clock means that timeoutMs 0 never polls, and that a packet
    // fetched by the last poll is still examined after the deadline.
    if (std::optional<Bytes> found = takeFirst(inbox_, command, accept)) return found;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (std::optional<Bytes> packet = pollForPacket(1)) {
      inbox_.push_back(*packet);
    } else {
      std::this_thread::sleep_for(kIdlePollPause);
    }
  }
}

std::optional<BdtpAckCode> SimUserStation::deliver(const Bytes& packet, int timeoutMs) {
  // Taken once, outside the loop, so that repeats carry the same number. AckRetry ends the
  // attempts and is left to the caller. With the default timeout, a switch that stays silent costs
  // four waits of 2000 ms, 8 seconds in all.
  uint8_t sequence = takeSequence();
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::optional<LinkFrame> answer = sendData(sequence, packet, timeoutMs);
    if (!answer || !answer->valid) continue;
    if (answer->isAck(BdtpAckCode::AckOk)) return BdtpAckCode::AckOk;
    if (answer->isAck(BdtpAckCode::AckRetry)) return BdtpAckCode::AckRetry;
  }
  return std::nullopt;
}

}  // namespace sim
