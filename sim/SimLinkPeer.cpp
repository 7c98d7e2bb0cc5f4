/*
 * Plays the device end of a data link: frames go out through sendRaw(), and what comes in is
 * collected in pending_ until whole frames can be cut from it. The sending calls build a payload,
 * wrap it with BDTPTransport and write it at once. On the receiving side receiveFrame() alternates
 * cutFrame() and readMore(), so one read may yield several frames or just a part of one. plugIn()
 * has to succeed before frames can pass. Faults in the incoming stream are noted as text and do
 * not stop the peer.
 */
#include "sim/SimLinkPeer.h"

#include <algorithm>
#include <chrono>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a deadline already passed gives a timeout of 0 and not a negative one.
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// hexText without the last space, as problems are worded.
std::string hexOf(const Bytes& bytes) {
  std::string s = hexText(bytes);
  if (!s.empty()) s.pop_back();
  return s;
}

}  // namespace

std::string hexText(const Bytes& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(bytes.size() * 3);
  for (uint8_t b : bytes) {
    s += kHex[b >> 4];
    s += kHex[b & 0xF];
    s += ' ';
  }
  return s;
}

// A length under 3 is raised to 3, since the two address bytes and the length byte are written
// regardless. shortPacket(10, 0xAA) gives 60 60 07 and seven bytes AA.
Bytes shortPacket(size_t length, uint8_t fill) {
  Bytes p(length < 3 ? 3 : length, fill);
  p[0] = 0x60;
  p[1] = 0x60;
  p[2] = static_cast<uint8_t>(p.size() - 3);
  return p;
}

bool LinkFrame::isAck(BdtpAckCode code) const {
  return type() == BdtpFrameType::Acknowledge && payload.size() == 4 &&
         payload[3] == static_cast<uint8_t>(code);
}

SimLinkPeer::SimLinkPeer(std::string unitFolder, std::string linkName)
    : unitFolder_(std::move(unitFolder)), device_("/dev/" + std::move(linkName)) {}

bool SimLinkPeer::plugIn(int timeoutMs) {
  link_ = platform::LinkPeer::plug(unitFolder_, device_, timeoutMs);
  // Bytes left from an earlier connection would otherwise be joined to the first frame of this
  // one.
  pending_.clear();
  return link_.connected();
}

void SimLinkPeer::unplug() { link_.unplug(); }

bool SimLinkPeer::sendRaw(const Bytes& bytes) { return link_.send(bytes.data(), bytes.size()); }

Bytes SimLinkPeer::frameBytes(BdtpFrameType type, uint8_t sequence, const Bytes& payload) {
  uint8_t out[BDTPTransport::kMaxFrameLength];
  uint8_t header = static_cast<uint8_t>(static_cast<uint8_t>(type) | (sequence & 0x3F));
  uint16_t n = BDTPTransport::buildFrame(header, payload.data(), payload.size(), out);
  return Bytes(out, out + n);
}

bool SimLinkPeer::sendFrame(BdtpFrameType type, uint8_t sequence, const Bytes& payload) {
  Bytes frame = frameBytes(type, sequence, payload);
  return !frame.empty() && sendRaw(frame);
}

bool SimLinkPeer::sendPoll(uint8_t sequence) {
  uint8_t payload[4];
  uint16_t n = BDTPTransport::makeQuery(payload);
  return sendFrame(BdtpFrameType::MasterQuery, sequence, Bytes(payload, payload + n));
}

bool SimLinkPeer::sendAck(uint8_t sequence, BdtpAckCode code) {
  uint8_t payload[4];
  uint16_t n = BDTPTransport::makeAck(payload, code);
  return sendFrame(BdtpFrameType::Acknowledge, sequence, Bytes(payload, payload + n));
}

LinkFrame SimLinkPeer::parse(const Bytes& wire) {
  LinkFrame frame;
  frame.wire = wire;
  uint8_t payload[BDTPTransport::kBufferSize];
  BDTPTransport::Unwrapped u = BDTPTransport::unwrapFrame(wire.data(), wire.size(), payload);
  frame.header = u.header;
  frame.valid = u.valid() && wire.size() <= BDTPTransport::kMaxFrameLength;
  frame.payload.assign(payload, payload + u.payloadLength);
  return frame;
}

// Takes one frame off the front of pending_. Bytes before the first leader are noted and dropped;
// with a leader but no trailer yet, the partial frame stays for the next readMore(). A damaged
// frame is noted and still returned with `valid` false, so callers must check that flag.
std::optional<LinkFrame> SimLinkPeer::cutFrame() {
  auto leader = std::find(pending_.begin(), pending_.end(), BDTPTransport::kLeader);
  if (leader != pending_.begin()) {
    noteProblem("bytes outside a frame: " + hexOf(Bytes(pending_.begin(), leader)));
    pending_.erase(pending_.begin(), leader);
    if (pending_.empty()) return std::nullopt;
  }
  auto trailer = std::find(pending_.begin(), pending_.end(), BDTPTransport::kTrailer);
  if (trailer == pending_.end()) return std::nullopt;
  Bytes wire(pending_.begin(), trailer + 1);
  pending_.erase(pending_.begin(), trailer + 1);
  LinkFrame frame = parse(wire);
  if (!frame.valid) noteProblem("invalid frame: " + hexOf(wire));
  return frame;
}

bool SimLinkPeer::readMore(int timeoutMs) {
  uint8_t buffer[512];
  ssize_t n = link_.receive(buffer, sizeof buffer, timeoutMs);
  if (n <= 0) return false;
  pending_.insert(pending_.end(), buffer, buffer + n);
  return true;
}

std::optional<LinkFrame> SimLinkPeer::receiveFrame(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks in pending_ before reading, as an earlier read may have brought several frames;
    // waiting first could time out with a complete frame at hand.
    if (std::optional<LinkFrame> frame = cutFrame()) return frame;
    if (!readMore(msLeft(deadline))) return std::nullopt;
  }
}

size_t SimLinkPeer::drain(int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Ends at the first read that brings nothing. The bytes stay in pending_, so a later
  // receiveFrame() still finds them.
  while (readMore(msLeft(deadline))) {
  }
  return pending_.size();
}

}  // namespace sim
