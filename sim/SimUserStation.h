// A simulated user station on a unit's port 1..16 (link socket
// dev/dlout<port-1>). A station is the polling end: it polls the switch and
// takes the packets the switch answers with, acknowledging each, and sends
// its own packets as application messages, repeating them until the switch
// acknowledges. Each exchange carries a new sequence number (1..63); a
// repeat keeps it. Every answer is checked: valid frame, the sequence
// number of the frame it answers, and a type the switch may send.
//
// Like a real station it identifies itself (DevicePersona): it pings the
// switch when a test (or simunit) has it announce itself, and a DevicePing
// of the switch is answered with its DeviceEcho, a ComponentIdRequest with
// its block list, System GET INFO with its SystemInfo and Configure GET NAME
// with its name, as soon as the poll brings them; a silent station answers
// nothing. waitFor polls until the switch sends a packet a test waits for
// and keeps the others in an inbox.
#pragma once

#include <deque>
#include <optional>

#include "sim/SimLinkPeer.h"
#include "sim/SimPackets.h"

namespace sim {

class SimUserStation : public SimLinkPeer {
 public:
  static constexpr int kAnswerTimeoutMs = 2000;
  static constexpr int kMaxAttempts = 4;
  static constexpr int kWaitMs = 5000;
  // The station's own number of its link, as its echo carries it.
  static constexpr uint8_t kOwnLinkPort = 1;

  // The station's Uid is family 0x40 with its port in byte 5; its name
  // "station-<port>".
  SimUserStation(const std::string& unitFolder, int port);

  int port() const { return port_; }
  const Bytes& uid() const { return persona_.uid; }
  void setUid(const Bytes& uid) { persona_.uid = uid; }
  // Who the station is to the switch (a switch above this one is a
  // station-side device of family 0x20 with its own port number).
  DevicePersona& persona() { return persona_; }
  // While silent, nothing the switch sends is answered.
  void setSilent(bool silent) { silent_ = silent; }
  // Whether the switch has answered one of its pings.
  bool echoedBySwitch() const { return echoed_; }
  // Sequence number of the next exchange, and the one after it.
  uint8_t nextSequence() const { return sequence_; }
  void setNextSequence(uint8_t sequence) { sequence_ = sequence; }

  // One poll with `sequence`; the switch's answer, checked.
  std::optional<LinkFrame> poll(uint8_t sequence, int timeoutMs = kAnswerTimeoutMs);
  // One application message with `sequence`; the switch's acknowledge.
  std::optional<LinkFrame> sendData(uint8_t sequence, const Bytes& packet,
                                    int timeoutMs = kAnswerTimeoutMs);

  // Polls with fresh sequence numbers, at most maxPolls times, until the
  // switch answers with a packet; acknowledges it, answers it when it asks
  // the station who it is, and returns it. Each poll waits timeoutMs for
  // its answer.
  std::optional<Bytes> pollForPacket(int maxPolls = 8, int timeoutMs = kAnswerTimeoutMs);
  // The oldest packet of `command` that `accept` takes (any, without one):
  // taken from the inbox, or else polled for until timeoutMs (real time)
  // passed; the packets polled meanwhile go to the inbox. Nothing when none
  // came in time; with timeoutMs 0 only the inbox is searched.
  std::optional<Bytes> waitFor(uint8_t command, const PacketTest& accept = {},
                               int timeoutMs = kWaitMs);
  // Packets polled by waitFor and not taken, oldest first.
  const std::deque<Bytes>& inbox() const { return inbox_; }
  // Sends a packet with a fresh sequence number, repeating it on AckInvalid
  // or silence, at most kMaxAttempts times. The acknowledge code that ended
  // it (AckOk or AckRetry), nothing when none came.
  std::optional<BdtpAckCode> deliver(const Bytes& packet, int timeoutMs = kAnswerTimeoutMs);

 private:
  std::optional<LinkFrame> exchange(uint8_t sequence, bool sent, int timeoutMs, const char* what);
  uint8_t takeSequence();

  const int port_;
  uint8_t sequence_ = 1;
  DevicePersona persona_;
  bool silent_ = false;
  bool echoed_ = false;
  std::deque<Bytes> inbox_;
};

}  // namespace sim
