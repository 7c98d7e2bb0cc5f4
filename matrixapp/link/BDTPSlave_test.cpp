// The station side of the links end to end: a slave thread on a simulated
// unit's link socket, a simulated user station on the other end.
#include "matrixapp/link/BDTPSlave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/QueuedMessage.h"
#include "matrixapp/link/LumoInportTxRx.h"
#include "matrixapp/sync/ControllerQueue.h"
#include "platform/TestUnit.h"
#include "sim/SimUserStation.h"

namespace {

using sim::Bytes;
using sim::LinkFrame;

constexpr int kSlavePort = 3;
constexpr int kQuietMs = 150;  // how long "no answer" is waited for

// The expected acknowledge as wire bytes. makeAck() fills four bytes, which fixes the array size,
// and `sequence` must be that of the frame being answered, since the slave echoes it.
Bytes ackFrame(uint8_t sequence, BdtpAckCode code) {
  uint8_t payload[4];
  BDTPTransport::makeAck(payload, code);
  return sim::SimLinkPeer::frameBytes(BdtpFrameType::Acknowledge, sequence,
                                      Bytes(payload, payload + 4));
}

// A simulated unit whose links listen at once.
class StationLinkUnit : public platform::TestUnit {
 public:
  // Shorter unit time makes the slave's read time-out, and so its stop, quick.
  StationLinkUnit() : platform::TestUnit({{"time_scale", "0.1"}}) { env().startLinks(); }
};

class SlaveLink : public ::testing::Test {
 protected:
  // The station is plugged in before the thread starts, and the test body runs only after the
  // slave has answered a first poll. A fatal failure here skips the body, but TearDown() still
  // runs.
  void SetUp() override {
    station_ = std::make_unique<sim::SimUserStation>(unit_.folder(), kSlavePort);
    ASSERT_TRUE(station_->plugIn());
    ASSERT_NE(inport_.startSlaveDaemon(), pthread_t{});
    waitUntilServed();
  }

  // The thread is stopped first, so the station's problem list and the queue no longer change
  // while they are read and emptied.
  void TearDown() override {
    EXPECT_EQ(inport_.cancelSlaveDaemon(), 0);
    if (station_) {
      EXPECT_TRUE(station_->problems().empty()) << station_->problems().front();
    }
    while (queue_.size() > 0) queue_.get();
  }

  // Bytes that reach the link before the slave opened it are lost, so poll
  // until it answers. Sequence 63 is left to this.
  void waitUntilServed() {
    for (int i = 0; i < 100; ++i) {
      if (!station_->poll(63, 50)) continue;
      // Several tries may have been buffered and answered late. An answer left unread here would
      // be taken by the test's first answerTo() as its own.
      while (station_->receiveFrame(kQuietMs)) {
      }  // late answers to earlier tries
      return;
    }
    FAIL() << "the slave never answered";
  }

  // Takes the next frame that arrives as the answer, so earlier answers must have been read. A
  // time-out gives empty bytes, which fail the caller's comparison instead of dereferencing an
  // empty optional.
  Bytes answerTo(const Bytes& frame) {
    EXPECT_TRUE(station_->sendRaw(frame));
    std::optional<LinkFrame> answer = station_->receiveFrame(2000);
    return answer ? answer->wire : Bytes{};
  }

  // AckOk leaves the slave before acceptPacket() puts the packet on the queue, so tests take the
  // packet with get() instead of checking size() right after the answer.
  std::unique_ptr<QueuedMessage> takeReceived() { return queue_.get(); }

  // Members are destroyed from the last to the first, so the station and the inport go before the
  // queue and the simulated unit they were built with.
  StationLinkUnit unit_;
  ControllerQueue queue_{768};
  LumoInportTxRx inport_{kSlavePort, queue_};
  std::unique_ptr<sim::SimUserStation> station_;
};

TEST_F(SlaveLink, IdlePollIsAnsweredWithAckIdleCarryingItsSequence) {
  Bytes poll27 = sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, 27, {0x60, 0x60, 0x00});
  // Sequence 27 makes the acknowledge header 0x80 + 0x1B = 0x9B, the leader's value, so it travels
  // as 0x9A 0x01. The sum is 0x9B + 0x35 + 0x60 + 0x60 + 0x01 + 0x04 = 0x195, and 0x64 - 0x95
  // gives the checksum 0xCF.
  EXPECT_EQ(answerTo(poll27), (Bytes{0x9B, 0x9A, 0x01, 0x60, 0x60, 0x01, 0x04, 0xCF, 0x9C}));
  // Written out by hand: header 0x40 + 7, then a checksum of 0xC2, because 0x9B + 0x47 + 0x60 +
  // 0x60 ends in 0xA2 and 0x64 - 0xA2 is 0xC2.
  Bytes poll7 = {0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2, 0x9C};
  EXPECT_EQ(answerTo(poll7), ackFrame(7, BdtpAckCode::AckIdle));
}

// Poll 5 takes the first packet off the queue and its repeat is served from the slave's stored
// frame. Polls 6 and 7 must then bring the second and third packets, and poll 8 finds the queue
// empty.
TEST_F(SlaveLink, QueuedPacketsLeaveOnPollsOldestFirst) {
  Bytes first = sim::shortPacket(6, 0x11), second = sim::shortPacket(9, 0x9B),
        third = sim::shortPacket(4, 0x22);
  for (const Bytes* p : {&first, &second, &third}) {
    ASSERT_TRUE(inport_.queueBytes(static_cast<uint16_t>(p->size()), p->data()));
  }
  std::optional<LinkFrame> answer = station_->poll(5);
  ASSERT_TRUE(answer && answer->isApplicationMessage());
  EXPECT_EQ(answer->payload, first);
  EXPECT_EQ(answer->wire,
            sim::SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, 5, first));

  // The answer was lost: the same poll again gets the same frame, and the
  // next packet stays queued.
  std::optional<LinkFrame> again = station_->poll(5);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->wire, answer->wire);

  EXPECT_EQ(station_->poll(6)->payload, second);  // 0x9B bytes went escaped
  EXPECT_EQ(station_->poll(7)->payload, third);
  EXPECT_TRUE(station_->poll(8)->isAck(BdtpAckCode::AckIdle));
}

TEST_F(SlaveLink, RepeatedPollAfterIdleIsAnsweredFromTheQueue) {
  EXPECT_TRUE(station_->poll(9)->isAck(BdtpAckCode::AckIdle));
  Bytes packet = sim::shortPacket(5, 0x33);
  ASSERT_TRUE(inport_.queueBytes(5, packet.data()));
  // The number repeats, but the last answer was AckIdle, so no stored frame is sent again and the
  // new packet goes out at once.
  std::optional<LinkFrame> answer = station_->poll(9);
  ASSERT_TRUE(answer && answer->isApplicationMessage());
  EXPECT_EQ(answer->payload, packet);
}

TEST_F(SlaveLink, DataFrameIsAcknowledgedAndQueuedOnce) {
  Bytes packet = sim::shortPacket(12, 0x44);
  Bytes frame = sim::SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, 7, packet);
  // Header 0x80 + 7 and AckOk as the last payload byte; the sum 0x1E4 up to there gives the
  // checksum 0x64 - 0xE4 = 0x80.
  EXPECT_EQ(answerTo(frame), (Bytes{0x9B, 0x87, 0x60, 0x60, 0x01, 0x01, 0x80, 0x9C}));
  std::unique_ptr<QueuedMessage> received = takeReceived();
  EXPECT_EQ(received->port, kSlavePort);
  EXPECT_EQ(Bytes(received->bytes.get(), received->bytes.get() + received->size), packet);

  // The acknowledge was lost: the repeat is refused as a duplicate.
  EXPECT_EQ(answerTo(frame), ackFrame(7, BdtpAckCode::AckRetry));
  // A poll with the same number, then data with it again: still a repeat.
  EXPECT_TRUE(station_->poll(8)->isAck(BdtpAckCode::AckIdle));
  // The slave compares sequence numbers across frame types, so poll 8 alone is enough to make data
  // numbered 8 a repeat.
  EXPECT_TRUE(station_->sendData(8, packet)->isAck(BdtpAckCode::AckRetry));
  EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(SlaveLink, BadChecksumGetsAckInvalidAndTheRepeatIsAccepted) {
  Bytes packet = sim::shortPacket(8, 0x55);
  // Same sequence as the frame before, so only the invalid mark lets it in.
  EXPECT_TRUE(station_->poll(12)->isAck(BdtpAckCode::AckIdle));
  Bytes frame = sim::SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, 12, packet);
  Bytes corrupt = frame;
  // One flipped bit spoils the sum but leaves leader, header and trailer alone, so the slave can
  // still read sequence 12 and put it in AckInvalid.
  corrupt[6] ^= 0x01;
  EXPECT_EQ(answerTo(corrupt), ackFrame(12, BdtpAckCode::AckInvalid));
  EXPECT_EQ(queue_.size(), 0u);
  EXPECT_EQ(answerTo(frame), ackFrame(12, BdtpAckCode::AckOk));
  EXPECT_EQ(takeReceived()->size, 8);
}

TEST_F(SlaveLink, AcknowledgeAndOutOfBandGetNoAnswer) {
  EXPECT_TRUE(station_->sendAck(20, BdtpAckCode::AckOk));
  EXPECT_TRUE(station_->sendFrame(BdtpFrameType::OutOfBandMessage, 21, sim::shortPacket(4, 0x01)));
  // The quiet wait also gives the slave time to handle both frames, so the empty queue below shows
  // that the out-of-band payload was not delivered.
  EXPECT_FALSE(station_->receiveFrame(kQuietMs));
  EXPECT_EQ(queue_.size(), 0u);
}

TEST_F(SlaveLink, StreamOddities) {
  Bytes poll30 = sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, 30, {0x60, 0x60, 0x00});
  Bytes poll31 = sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, 31, {0x60, 0x60, 0x00});

  // Noise before the leader is skipped.
  Bytes noisy = {0x00, 0x13, 0x9C, 0x77};
  noisy.insert(noisy.end(), poll30.begin(), poll30.end());
  EXPECT_EQ(answerTo(noisy), ackFrame(30, BdtpAckCode::AckIdle));

  // A frame split over reads.
  ASSERT_TRUE(station_->sendRaw(Bytes(poll31.begin(), poll31.begin() + 3)));
  // The pause lets the first three bytes be read alone, so the frame has to be carried over from
  // one read to the next.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(answerTo(Bytes(poll31.begin() + 3, poll31.end())), ackFrame(31, BdtpAckCode::AckIdle));

  // A leader inside a frame restarts it.
  Bytes broken = {0x9B, 0x40, 0x60};
  Bytes poll32 = sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, 32, {0x60, 0x60, 0x00});
  broken.insert(broken.end(), poll32.begin(), poll32.end());
  EXPECT_EQ(answerTo(broken), ackFrame(32, BdtpAckCode::AckIdle));

  // Two frames in one write: the last one is answered.
  Bytes both = poll30;
  Bytes poll33 = sim::SimLinkPeer::frameBytes(BdtpFrameType::MasterQuery, 33, {0x60, 0x60, 0x00});
  both.insert(both.end(), poll33.begin(), poll33.end());
  EXPECT_EQ(answerTo(both), ackFrame(33, BdtpAckCode::AckIdle));

  // An over-long frame is dropped; the link carries on.
  Bytes longFrame(400, 0x11);
  longFrame[0] = 0x9B;
  longFrame.back() = 0x9C;
  ASSERT_TRUE(station_->sendRaw(longFrame));
  EXPECT_FALSE(station_->receiveFrame(kQuietMs));
  EXPECT_TRUE(station_->poll(34)->isAck(BdtpAckCode::AckIdle));
}

// A frame holds 255 bytes and needs up to 5 besides the payload. So 250 plain bytes just fit, 251
// do not, and 248 with three escapes count as 251 and are refused too.
TEST_F(SlaveLink, PacketsTooLongForOneFrameAreRefused) {
  Bytes plain250 = sim::shortPacket(250, 0x11);
  Bytes plain251 = sim::shortPacket(251, 0x11);
  Bytes escaped = sim::shortPacket(248, 0x11);
  escaped[10] = escaped[11] = escaped[12] = 0x9A;  // 251 once escaped
  EXPECT_FALSE(inport_.queueBytes(251, plain251.data()));
  EXPECT_FALSE(inport_.queueBytes(248, escaped.data()));
  EXPECT_FALSE(inport_.queueBytes(3, nullptr));
  ASSERT_TRUE(inport_.queueBytes(250, plain250.data()));
  std::optional<LinkFrame> answer = station_->poll(40);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->payload, plain250);
  EXPECT_LE(answer->wire.size(), 255u);
}

TEST_F(SlaveLink, StationDeliversAndCollectsThroughItsOwnLogic) {
  // The fill bytes 0x9D here and 0x9C below both need escaping, so packets with escape pairs are
  // carried in both directions.
  Bytes up = sim::shortPacket(20, 0x9D);
  EXPECT_EQ(station_->deliver(up), BdtpAckCode::AckOk);
  EXPECT_EQ(takeReceived()->size, 20);
  Bytes down = sim::shortPacket(30, 0x9C);
  ASSERT_TRUE(inport_.queueBytes(30, down.data()));
  EXPECT_EQ(station_->pollForPacket(), down);
}

TEST_F(SlaveLink, ClearTxQueueDropsWaitingPackets) {
  Bytes packet = sim::shortPacket(5, 0x66);
  ASSERT_TRUE(inport_.queueBytes(5, packet.data()));
  inport_.clearTxQueue();
  EXPECT_TRUE(station_->poll(41)->isAck(BdtpAckCode::AckIdle));
}

TEST_F(SlaveLink, TracesNameThePortUnderTheirSwitches) {
  // The switches belong to one shared Debug object, so they are cleared again before the checks
  // and do not reach later tests.
  for (uint32_t sw : {BDTP_ERRORS, BDTP_ALL, BDTP_WARNINGS}) Debug::instance().addSwitch(sw);
  testing::internal::CaptureStdout();
  station_->poll(44);
  Bytes corrupt =
      sim::SimLinkPeer::frameBytes(BdtpFrameType::ApplicationMessage, 45, sim::shortPacket(4, 1));
  corrupt[4] ^= 0x10;
  // Both traces looked for are made before AckInvalid is sent, so they exist once the answer is
  // here.
  answerTo(corrupt);
  std::string out = testing::internal::GetCapturedStdout();
  Debug::instance().clearSwitches();
  // 0x6C is the poll header 0x40 with sequence 44 (0x2C); the damaged frame's 45 shows as 0x2D
  // below.
  EXPECT_NE(out.find(" KivSide Port 0x3 BDTPTransport::receiveBdtpPacket()  Pkt :0x9B:0x6C"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("failed Checksum Test on  KivSide Port 0x3 SeqNum 0x2D"), std::string::npos);
  EXPECT_NE(out.find("slaveDaemon: InvalidPacket Received!"), std::string::npos);
}

TEST(SlaveFirstFrame, DataWithSequenceOneAfterStartIsNew) {
  StationLinkUnit unit;
  ControllerQueue queue(8);
  LumoInportTxRx inport(1, queue);
  sim::SimUserStation station(unit.folder(), 1);
  ASSERT_TRUE(station.plugIn());
  ASSERT_NE(inport.startSlaveDaemon(), pthread_t{});
  Bytes packet = sim::shortPacket(4, 0x01);
  std::optional<LinkFrame> answer;
  // The data frame itself is repeated until the slave answers. Waiting with a poll, as the fixture
  // does, would make the data the second frame heard and miss the case.
  for (int i = 0; i < 100 && !answer; ++i) answer = station.sendData(1, packet, 50);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->isAck(BdtpAckCode::AckOk));
  std::unique_ptr<QueuedMessage> m = queue.get();
  EXPECT_EQ(m->port, 1);
  EXPECT_EQ(inport.cancelSlaveDaemon(), 0);
}

// Ports count from 1 and devices from 0, so port 1 is dlout0 and port 16 is dlout15. Ports outside
// that range have no name.
TEST(SlaveDevice, NamesFollowThePort) {
  EXPECT_EQ(LumoInportTxRx::deviceNameOf(1), "/dev/dlout0");
  EXPECT_EQ(LumoInportTxRx::deviceNameOf(16), "/dev/dlout15");
  EXPECT_EQ(LumoInportTxRx::deviceNameOf(0), "");
  EXPECT_EQ(LumoInportTxRx::deviceNameOf(17), "");
}

TEST(SlaveDevice, ThreadEndsWhenTheDeviceCannotBeOpened) {
  StationLinkUnit unit;
  platform::FaultRule rule;
  rule.op = platform::FaultOp::Open;
  rule.path = "/dev/dlout4";
  rule.times = -1;
  unit.env().faults().add(rule);
  ControllerQueue queue(8);
  LumoInportTxRx inport(5, queue);
  // The device, dlout4 for port 5, is opened inside the thread, so starting succeeds and the
  // failed open just ends slaveDaemon() early.
  ASSERT_NE(inport.startSlaveDaemon(), pthread_t{});
  EXPECT_EQ(inport.cancelSlaveDaemon(), 0);  // joins the ended thread
}

}  // namespace
