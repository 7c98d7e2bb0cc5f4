// The far end of one of a simulated unit's data links: connects to the
// link's socket (dev/dlout<N> or dev/dlin<N> under the unit's folder), sends
// BDTP frames and cuts the frames it receives out of the byte stream,
// checking each one. Simulated user stations and server pods build on it.
//
// One thread at a time uses a peer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "matrixapp/link/BDTPTransport.h"
#include "platform/LinkPeer.h"

namespace sim {

using Bytes = std::vector<uint8_t>;

// A packet in the short form that travels in frames: 60 60, its length
// minus 3, then `fill` up to `length` (at least 3) bytes.
Bytes shortPacket(size_t length, uint8_t fill);

// "9B 07 " for {0x9B, 0x07}: each byte as two upper-case hex digits and a space.
std::string hexText(const Bytes& bytes);

// A frame as received, with what its check found.
struct LinkFrame {
  Bytes wire;     // leader to trailer, as received
  Bytes payload;  // unescaped
  uint8_t header = 0;
  bool valid = false;

  BdtpFrameType type() const { return static_cast<BdtpFrameType>(header & 0xC0); }
  uint8_t sequence() const { return header & 0x3F; }
  bool isAck(BdtpAckCode code) const;
  bool isApplicationMessage() const { return type() == BdtpFrameType::ApplicationMessage; }
};

class SimLinkPeer {
 public:
  // `unitFolder` is the simulated unit's folder; `linkName` "dlout0", "dlin5".
  SimLinkPeer(std::string unitFolder, std::string linkName);
  virtual ~SimLinkPeer() = default;
  SimLinkPeer(const SimLinkPeer&) = delete;
  SimLinkPeer& operator=(const SimLinkPeer&) = delete;

  // Connects to the link socket, retrying until the unit listens or
  // timeoutMs (real time) pass.
  bool plugIn(int timeoutMs = 5000);
  // Closes the connection: the device is unplugged.
  void unplug();
  bool pluggedIn() const { return link_.connected(); }

  bool sendRaw(const Bytes& bytes);
  // Frames `payload` behind `header` and sends it; false when it does not fit.
  bool sendFrame(BdtpFrameType type, uint8_t sequence, const Bytes& payload);
  bool sendPoll(uint8_t sequence);
  bool sendAck(uint8_t sequence, BdtpAckCode code);
  // Waits up to timeoutMs (real time) for the next frame; bytes outside
  // frames are recorded as problems. Nothing when none completes in time.
  std::optional<LinkFrame> receiveFrame(int timeoutMs);
  // Bytes received but not yet cut into frames, waiting up to timeoutMs.
  size_t drain(int timeoutMs);

  // Everything the peer found wrong with what the unit sent.
  const std::vector<std::string>& problems() const { return problems_; }
  void noteProblem(const std::string& what) { problems_.push_back(what); }

  static Bytes frameBytes(BdtpFrameType type, uint8_t sequence, const Bytes& payload);
  static LinkFrame parse(const Bytes& wire);

 private:
  std::optional<LinkFrame> cutFrame();
  bool readMore(int timeoutMs);

  const std::string unitFolder_;
  const std::string device_;
  platform::LinkPeer link_;
  Bytes pending_;  // received bytes not yet cut into frames
  std::vector<std::string> problems_;
};

}  // namespace sim
