// The update engine's device socket on a simulated unit: a station at the
// far end of "/dev/dlout0" sends frames built by the simulator's own frame
// codec, and the socket answers as its poll and acknowledge table says;
// callers send and receive through its queues.
#include "matrixapp/update/engine/PaxonSocket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/testsupport/WaitUntil.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"
#include "platform/TestUnit.h"
#include "sim/SimLinkPeer.h"
#include "sim/SimPackets.h"
#include "sim/SimStationLoader.h"

namespace paxon_socket_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::contentOf;
using bdtp_test::thrownBy;
using bdtp_test::unitIdOf;
using classlib::testsupport::ThreadId;
using sim::SimLinkPeer;

const Bytes kOwnUnitId = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x20, 0x01};
const Bytes kStationUid = sim::deviceUid(0x40, 1);
// Real milliseconds a station waits for an answer.
constexpr int kAnswerMs = 5000;
// The sequence numbers of the polls that wait for the socket to start, and
// of those that check it is quiet; the tests use those below.
constexpr uint8_t kFirstReadyPoll = 40;
constexpr uint8_t kLastReadyPoll = 59;
constexpr uint8_t kProbe = 62;

Bytes pollFrame(uint8_t sequence) {
  return SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, sequence, {0x60, 0x60, 0x00});
}

Bytes ackFrame(uint8_t sequence, BdtpAckCode code) {
  return SimLinkPeer::frameBytes(BdtpFrameType::Acknowledge, sequence,
                                 {0x60, 0x60, 0x01, static_cast<uint8_t>(code)});
}

Bytes messageFrame(uint8_t sequence, const Bytes& packet) {
  return SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, sequence, packet);
}

Bytes outOfBandFrame(uint8_t sequence, uint8_t command) {
  return SimLinkPeer::frameBytes(BdtpFrameType::OutOfBandMessage, sequence,
                                 {0x70, 0x70, 0x01, command});
}

Bytes payloadAckFrame(uint8_t sequence, const Bytes& unitId) {
  Bytes payload = {0x60, 0x60, 0x09, static_cast<uint8_t>(BdtpAckCode::AckPayload)};
  payload.insert(payload.end(), unitId.begin(), unitId.end());
  return SimLinkPeer::frameBytes(BdtpFrameType::Acknowledge, sequence, payload);
}

// An acknowledge frame whose checksum is off by one.
Bytes damagedFrame(uint8_t sequence) {
  Bytes frame = ackFrame(sequence, BdtpAckCode::AckOk);
  frame[frame.size() - 2] = static_cast<uint8_t>(frame[frame.size() - 2] + 1);
  return frame;
}

// Longer than any frame the socket reads: dropped unanswered.
Bytes overlongFrame() {
  Bytes frame(300, 0x11);
  frame.front() = 0x9B;
  frame.back() = 0x9C;
  return frame;
}

// The echo the socket's callers queue in the cases below, and its wire form
// as the station sees it under `sequence`.
std::unique_ptr<BdtpPacket> echoPacket() {
  return std::unique_ptr<BdtpPacket>(
      BdtpApplicationMessage::createDeviceEcho(0, Uid(kStationUid.data()), 1));
}
Bytes echoFrame(uint8_t sequence) {
  return messageFrame(sequence, sim::deviceEcho(kStationUid, 1));
}

class PaxonSocketOnUnit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(unit_.env().startLinks()); }

  void open(const char* device = "/dev/dlout0") {
    socket_.reset(new PaxonSocket(device, unitIdOf(kOwnUnitId)));
  }

  void plugStation() {
    ASSERT_TRUE(station_.plugIn());
    awaitSocket();
  }

  // Polls until the socket's thread answers (what arrives while it starts
  // is flushed), then takes the answers to the polls sent after the one
  // answered first.
  void awaitSocket() {
    for (uint8_t sequence = kFirstReadyPoll; sequence <= kLastReadyPoll; ++sequence) {
      ASSERT_TRUE(station_.sendRaw(pollFrame(sequence)));
      std::optional<sim::LinkFrame> answer = station_.receiveFrame(100);
      if (!answer) continue;
      for (uint8_t answered = answer->sequence(); answered < sequence; ++answered) {
        answer = station_.receiveFrame(kAnswerMs);
        ASSERT_TRUE(answer);
      }
      ASSERT_EQ(answer->wire, ackFrame(sequence, BdtpAckCode::AckIdle));
      return;
    }
    FAIL() << "the socket never answered";
  }

  // Sends `frame`; the next frame of the socket, empty when none came.
  Bytes exchange(const Bytes& frame) {
    EXPECT_TRUE(station_.sendRaw(frame));
    const std::optional<sim::LinkFrame> answer = station_.receiveFrame(kAnswerMs);
    return answer ? answer->wire : Bytes{};
  }

  // Whether the socket is quiet: a probe poll is answered with Ack Idle and
  // nothing came before it.
  bool quiet() { return exchange(pollFrame(kProbe)) == ackFrame(kProbe, BdtpAckCode::AckIdle); }

  // Application messages received, taking each until none comes within
  // `timeoutMs` (unit time).
  std::vector<Bytes> takeReceived(int timeoutMs = 200) {
    std::vector<Bytes> taken;
    for (;;) {
      std::unique_ptr<BdtpPacket> packet;
      const std::string thrown = thrownBy([&] { packet = socket_->receive(timeoutMs); });
      if (!packet) {
        EXPECT_EQ(thrown, "InterruptedIoException: PaxonSocket::receive");
        return taken;
      }
      taken.push_back(contentOf(*packet));
    }
  }

  // Unit time: 0.1 real ms to the unit ms, so the socket's read time-out
  // is 100 real ms.
  platform::TestUnit unit_{{"time_scale", "0.1"}};
  SimLinkPeer station_{unit_.folder(), "dlout0"};
  std::unique_ptr<PaxonSocket> socket_;
};

// What the station sends, and what the socket answers (nothing when empty:
// the next exchange's answer comes first).
struct Exchange {
  Bytes frame;
  Bytes answer;
};

struct TableCase {
  const char* name;
  int packetsQueued;  // device echoes queued before the exchanges
  int sendAttempts;
  std::vector<Exchange> exchanges;
  std::vector<Bytes> received;  // application messages handed to callers
};

TEST_F(PaxonSocketOnUnit, AnswersAsThePollAndAcknowledgeTableSays) {
  const Bytes ping = sim::devicePing();
  const int three = PaxonSocket::kDefaultMaxSendAttempts;
  const TableCase cases[] = {
      {"poll with nothing queued",
       0,
       three,
       {{pollFrame(7), {0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}}},
       {}},
      {"a message and its repeat",
       0,
       three,
       {{messageFrame(9, ping), ackFrame(9, BdtpAckCode::AckOk)},
        {messageFrame(9, ping), ackFrame(9, BdtpAckCode::AckRetry)}},
       {Bytes{0x09, 0x70, 0x70, 0x01, 0x70}}},
      {"a message with the sequence number of the poll just answered",
       0,
       three,
       {{pollFrame(12), ackFrame(12, BdtpAckCode::AckIdle)},
        {messageFrame(12, ping), ackFrame(12, BdtpAckCode::AckRetry)}},
       {}},
      {"a damaged frame",
       0,
       three,
       {{damagedFrame(11), ackFrame(11, BdtpAckCode::AckInvalid)}},
       {}},
      {"the unit-id query and another out-of-band command",
       0,
       three,
       {{outOfBandFrame(3, 4), payloadAckFrame(3, kOwnUnitId)}, {outOfBandFrame(4, 1), {}}},
       {}},
      {"an overlong frame", 0, three, {{overlongFrame(), {}}}, {}},
      {"an acknowledge with nothing waiting",
       0,
       three,
       {{ackFrame(4, BdtpAckCode::AckOk), {}}},
       {}},
      {"a packet keeps the number of the poll that took it, and is dropped after three "
       "attempts",
       1,
       three,
       {{pollFrame(5), echoFrame(5)},
        {pollFrame(6), echoFrame(5)},
        {pollFrame(7), echoFrame(5)},
        {pollFrame(8), ackFrame(8, BdtpAckCode::AckIdle)}},
       {}},
      {"Ack Retry changes nothing, Ack Ok ends the packet",
       1,
       three,
       {{pollFrame(5), echoFrame(5)},
        {ackFrame(5, BdtpAckCode::AckRetry), {}},
        {pollFrame(6), echoFrame(5)},
        {ackFrame(6, BdtpAckCode::AckOk), {}},
        {pollFrame(7), ackFrame(7, BdtpAckCode::AckIdle)}},
       {}},
      {"one attempt: the next poll drops the packet and takes the next",
       2,
       1,
       {{pollFrame(5), echoFrame(5)},
        {pollFrame(6), echoFrame(6)},
        {pollFrame(7), ackFrame(7, BdtpAckCode::AckIdle)}},
       {}},
  };
  ASSERT_TRUE(station_.plugIn());
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    socket_.reset();  // a fresh socket for each case
    open();
    awaitSocket();
    socket_->setMaxNumberOfSendAttempts(c.sendAttempts);
    for (int i = 0; i < c.packetsQueued; ++i) socket_->send(echoPacket());
    for (const Exchange& e : c.exchanges) {
      if (e.answer.empty()) {
        EXPECT_TRUE(station_.sendRaw(e.frame));
      } else {
        EXPECT_EQ(exchange(e.frame), e.answer);
      }
    }
    EXPECT_TRUE(quiet());
    EXPECT_EQ(takeReceived(), c.received);
    EXPECT_FALSE(socket_->hasPendingTraffic());
  }
  for (const std::string& problem : station_.problems()) ADD_FAILURE() << problem;
}

TEST_F(PaxonSocketOnUnit, PendingTrafficLastsUntilSentAndTaken) {
  open();
  plugStation();
  EXPECT_FALSE(socket_->hasPendingTraffic());
  socket_->send(echoPacket());
  EXPECT_TRUE(socket_->hasPendingTraffic());
  EXPECT_EQ(exchange(pollFrame(5)), echoFrame(5));
  EXPECT_TRUE(socket_->hasPendingTraffic());  // waiting for its Ack Ok
  EXPECT_EQ(exchange(messageFrame(6, sim::devicePing())), ackFrame(6, BdtpAckCode::AckOk));
  station_.sendRaw(ackFrame(5, BdtpAckCode::AckOk));
  EXPECT_TRUE(quiet());
  EXPECT_TRUE(socket_->hasPendingTraffic());  // the ping not taken yet
  EXPECT_EQ(takeReceived().size(), 1u);
  EXPECT_FALSE(socket_->hasPendingTraffic());
}

TEST_F(PaxonSocketOnUnit, AFailedWriteLeavesNothingBehindAndThePacketIsRepeated) {
  open();
  plugStation();
  // An Ack Idle that fails: the next answer comes clean.
  unit_.faults().add({platform::FaultOp::Write, "/dev/dlout0", 0, 0, 1, EIO});
  EXPECT_TRUE(station_.sendRaw(pollFrame(20)));
  EXPECT_TRUE(quiet());

  // A packet whose first transmission fails keeps its attempts.
  socket_->send(echoPacket());
  unit_.faults().add({platform::FaultOp::Write, "/dev/dlout0", 0, 0, 1, EIO});
  EXPECT_TRUE(station_.sendRaw(pollFrame(21)));
  EXPECT_EQ(exchange(pollFrame(22)), echoFrame(21));
  EXPECT_TRUE(station_.sendRaw(ackFrame(22, BdtpAckCode::AckOk)));
  EXPECT_TRUE(quiet());
  EXPECT_FALSE(socket_->hasPendingTraffic());
}

TEST_F(PaxonSocketOnUnit, AFailedWriteEndsAWaitingReceive) {
  open();
  plugStation();
  ThreadId receiver;
  std::string thrown;
  std::atomic<bool> ended{false};
  std::thread receiving([&] {
    receiver.record();
    thrown = thrownBy([&] { socket_->receive(PaxonSocket::kNoTimeout); });
    ended = true;
  });
  // A write that fails before the receiver waits reaches no one: try again.
  for (uint8_t sequence = 1; sequence < 40 && !ended; ++sequence) {
    classlib::testsupport::waitUntil([&] { return receiver.sleeps(); });
    unit_.faults().add({platform::FaultOp::Write, "/dev/dlout0", 0, 0, 1, EIO});
    station_.sendRaw(pollFrame(sequence));
    classlib::testsupport::waitUntil([&] { return ended.load(); }, 200);
  }
  EXPECT_TRUE(ended.load());
  if (!ended) socket_->close();
  receiving.join();
  EXPECT_EQ(thrown, "InterruptedIoException: PaxonSocket::receive");
}

TEST_F(PaxonSocketOnUnit, AReceiveWithoutTimeOutWaitsForAMessageOrTheClose) {
  open();
  plugStation();
  std::unique_ptr<BdtpPacket> packet;
  std::thread receiving(
      [&] { thrownBy([&] { packet = socket_->receive(PaxonSocket::kNoTimeout); }); });
  EXPECT_EQ(exchange(messageFrame(30, sim::devicePing())), ackFrame(30, BdtpAckCode::AckOk));
  receiving.join();
  ASSERT_TRUE(packet);
  EXPECT_EQ(contentOf(*packet), (Bytes{30, 0x70, 0x70, 0x01, 0x70}));

  ThreadId receiver;
  std::string thrown;
  receiving = std::thread([&] {
    receiver.record();
    thrown = thrownBy([&] { socket_->receive(); });
  });
  EXPECT_TRUE(classlib::testsupport::waitUntil([&] { return receiver.sleeps(); }));
  socket_->close();
  receiving.join();
  EXPECT_EQ(thrown, "InterruptedIoException: PaxonSocket::receive");
}

TEST_F(PaxonSocketOnUnit, AReceiveOnASilentLinkEndsAtItsTimeOut) {
  open();
  const uint64_t start = unit_.env().nowMs();
  EXPECT_EQ(thrownBy([&] { socket_->receive(1000); }),
            "InterruptedIoException: PaxonSocket::receive");
  EXPECT_GE(unit_.env().nowMs() - start, 1000u);
}

TEST_F(PaxonSocketOnUnit, ClosingIsFinalAndStopsTheThread) {
  open();
  plugStation();
  socket_->close();
  socket_->close();
  EXPECT_EQ(thrownBy([&] { socket_->send(echoPacket()); }),
            "IoException: PaxonSocket::checkStatus");
  EXPECT_EQ(thrownBy([&] { socket_->receive(); }), "IoException: PaxonSocket::checkStatus");
  // Nobody answers the link any more.
  EXPECT_TRUE(station_.sendRaw(pollFrame(5)));
  EXPECT_FALSE(station_.receiveFrame(300));
}

TEST_F(PaxonSocketOnUnit, TheRoleFollowsTheDeviceName) {
  open("/dev/dlin0");
  EXPECT_TRUE(socket_->isMaster());
  EXPECT_EQ(classlib::testsupport::bytesOf(socket_->getDeviceName()), "/dev/dlin0");
  open("/dev/dlout0");
  EXPECT_FALSE(socket_->isMaster());
  EXPECT_EQ(thrownBy([&] { socket_->setMaxNumberOfSendAttempts(0); }),
            "IllegalArgumentException: PaxonSocket::setMaxNumberOfSendAttempts");
  EXPECT_EQ(thrownBy([] { PaxonSocket("/dev/dlnone", unitIdOf(kOwnUnitId)); }),
            "IoException: BdtpSocket::init: open failed for /dev/dlnone No such file or directory");
}

// A station that keeps polling without sending anything.
TEST(PaxonSocketReceive, EndsOnTimeWhilePollsKeepArriving) {
  platform::TestUnit unit{{"time_scale", "0.1"}};
  ASSERT_TRUE(unit.env().startLinks());
  PaxonSocket socket("/dev/dlout0", unitIdOf(kOwnUnitId));
  sim::SimStationLoader station(unit.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  // Ten times the receive's time-out, in real milliseconds.
  station.start({sim::LoaderStep::pollFor(10 * 500)});

  const uint64_t start = unit.env().nowMs();
  EXPECT_EQ(thrownBy([&] { socket.receive(5000); }),
            "InterruptedIoException: PaxonSocket::receive");
  EXPECT_GE(unit.env().nowMs() - start, 5000u);
  EXPECT_TRUE(station.running());  // still polling
  station.stop();
  station.join();
  EXPECT_TRUE(station.received().empty());
  for (const std::string& problem : station.problems()) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace paxon_socket_test
