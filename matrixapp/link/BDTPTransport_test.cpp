/*
 * Checks the BDTP frame format and the stream reader without a real link device. The format tests
 * build a frame from a payload, compare it with bytes worked out by hand or unwrap it again, and
 * push malformed or oversized input at the same functions. The reader tests queue device reads on
 * a ScriptedTransport and look at what one receive call leaves in the frame buffer. A transport
 * carries its sequence byte, buffers and valid flag from call to call, so the tests make a fresh
 * one for each case and set the sequence number before wrapping.
 */
#include "matrixapp/link/BDTPTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "matrixapp/testing/ScriptedTransport.h"
#include "sim/SimLinkPeer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A refused frame comes back as an empty vector, because buildFrame then returns 0; the size
// checks for oversized payloads rely on that.
Bytes frameOf(uint8_t header, const Bytes& payload) {
  uint8_t out[BDTPTransport::kMaxFrameLength];
  uint16_t n = BDTPTransport::buildFrame(header, payload.data(), payload.size(), out);
  return Bytes(out, out + n);
}

// Adds up a frame as sent, independently of the code under test. Counting the escape byte as 0x34
// gives an escaped checksum its own value again: 0x9A 0x69 adds 0x34 + 0x69 = 0x9D.
unsigned wireSum(const Bytes& frame) {
  unsigned sum = 0;
  for (uint8_t b : frame) sum += b == BDTPTransport::kEscape ? 0x34 : b;
  return sum & 0xFF;
}

// One frame in both forms: wire holds the exact bytes sent, escapes included, and payload the
// bytes before escaping. The same table drives the wrap test and the unwrap test, so both
// directions are held to the same bytes.
struct WorkedFrame {
  BdtpFrameType type;
  uint8_t sequence;
  Bytes payload;
  Bytes wire;
};

// The first two need no escape. In the third, acknowledge 0x80 with sequence 27 gives header 0x9B,
// the leader value, so it travels as 0x9A 0x01. In the fourth, leader, header 0x6C, payload and
// trailer need a checksum of 0x9D to reach 0x300, and it travels as 0x9A 0x69.
const WorkedFrame kWorkedFrames[] = {
    {BdtpFrameType::MasterQuery, 7, {0x60, 0x60, 0x00}, {0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2, 0x9C}},
    {BdtpFrameType::Acknowledge,
     7,
     {0x60, 0x60, 0x01, 0x01},
     {0x9B, 0x87, 0x60, 0x60, 0x01, 0x01, 0x80, 0x9C}},
    {BdtpFrameType::Acknowledge,
     27,
     {0x60, 0x60, 0x01, 0x04},
     {0x9B, 0x9A, 0x01, 0x60, 0x60, 0x01, 0x04, 0xCF, 0x9C}},
    {BdtpFrameType::MasterQuery,
     44,
     {0x60, 0x60, 0x00},
     {0x9B, 0x6C, 0x60, 0x60, 0x00, 0x9A, 0x69, 0x9C}},
};

TEST(BdtpFrame, WorkedFramesByteForByte) {
  for (const WorkedFrame& w : kWorkedFrames) {
    ScriptedTransport t;
    t.setSequenceNumber(w.sequence);
    // Four bytes hold the longer of the two payloads, the acknowledge; the resize below cuts a
    // poll back to the three bytes makeQuery reports. w.payload[3] is read for acknowledges only,
    // as a poll has no code byte.
    Bytes payload(4);
    uint16_t n =
        w.type == BdtpFrameType::MasterQuery
            ? BDTPTransport::makeQuery(payload.data())
            : BDTPTransport::makeAck(payload.data(), static_cast<BdtpAckCode>(w.payload[3]));
    payload.resize(n);
    EXPECT_EQ(payload, w.payload);
    std::copy(payload.begin(), payload.end(), t.payloadBuffer());
    uint16_t length = t.wrap(w.type, n);
    EXPECT_EQ(Bytes(t.frameBuffer(), t.frameBuffer() + length), w.wire) << int(w.sequence);
    // The sent header is kept unescaped: for sequence 27 it is 0x9B, although the frame buffer
    // holds 0x9A 0x01.
    EXPECT_EQ(t.sentHeader(), static_cast<uint8_t>(w.sequence | static_cast<uint8_t>(w.type)));
  }
}

TEST(BdtpFrame, WorkedFramesUnwrapToTheirPayloadAndHeader) {
  for (const WorkedFrame& w : kWorkedFrames) {
    ScriptedTransport t;
    // Puts the frame straight into the frame buffer, where receiveBdtpPacket2 would have left it,
    // so the check does not depend on the reader.
    std::copy(w.wire.begin(), w.wire.end(), t.frameBuffer());
    uint16_t n = t.verifyAndUnwrap(static_cast<uint16_t>(w.wire.size()));
    EXPECT_TRUE(t.valid());
    EXPECT_EQ(Bytes(t.payloadBuffer(), t.payloadBuffer() + n), w.payload);
    EXPECT_EQ(t.sequenceNumber(), w.sequence);
    EXPECT_EQ(t.previousSequenceNumber(), 1);  // a transport's own byte starts at 1
    EXPECT_EQ(t.frameType(), w.type);
  }
}

TEST(BdtpFrame, EscapesLeaderTrailerAndEscapeValues) {
  Bytes payload = {0x60, 0x60, 0x04, 0x9A, 0x9B, 0x9C, 0x9D};
  Bytes frame = frameOf(0x05, payload);
  Bytes expectedInside = {0x60, 0x60, 0x04, 0x9A, 0x00, 0x9A, 0x01, 0x9A, 0x02, 0x9A, 0x03};
  // The payload starts at offset 2 because header 0x05 needs no escape; an escaped header would
  // move it to 3.
  EXPECT_TRUE(std::equal(expectedInside.begin(), expectedInside.end(), frame.begin() + 2));
  // Skips the real leader and trailer. Between them neither value may appear, or the reader would
  // restart or end the frame there.
  for (size_t i = 1; i + 1 < frame.size(); ++i) {
    EXPECT_NE(frame[i], 0x9B);
    EXPECT_NE(frame[i], 0x9C);
  }
  uint8_t out[BDTPTransport::kBufferSize];
  BDTPTransport::Unwrapped u = BDTPTransport::unwrapFrame(frame.data(), frame.size(), out);
  EXPECT_TRUE(u.valid());
  EXPECT_EQ(Bytes(out, out + u.payloadLength), payload);
}

TEST(BdtpFrame, EveryFrameSumsToZeroAndRoundTrips) {
  std::mt19937 rng(42);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 3 to 122, so the frame fits even if every random byte needs an escape: 3 +
    // 2 * 119 = 241, plus leader, trailer and two bytes each for header and checksum makes 247.
    // The empty check below can therefore not fail by bad luck, and the fixed seed repeats the
    // same payloads on each run.
    size_t length = 3 + rng() % 120;
    Bytes payload = sim::shortPacket(length, 0);
    for (size_t i = 3; i < length; ++i) payload[i] = static_cast<uint8_t>(rng());
    // Any frame type with a sequence number from 1 to 63. Type 0x80 with 26 to 29 gives 0x9A to
    // 0x9D, so escaped headers can come up too.
    uint8_t header = static_cast<uint8_t>((rng() & 0xC0) | (1 + rng() % 63));
    Bytes frame = frameOf(header, payload);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(wireSum(frame), 0u);
    uint8_t out[BDTPTransport::kBufferSize];
    BDTPTransport::Unwrapped u = BDTPTransport::unwrapFrame(frame.data(), frame.size(), out);
    ASSERT_TRUE(u.valid());
    EXPECT_EQ(u.header, header);
    EXPECT_EQ(Bytes(out, out + u.payloadLength), payload);
  }
}

TEST(BdtpFrame, ChecksumAndLengthRulesAreBothRequired) {
  Bytes good = frameOf(0x47, {0x60, 0x60, 0x00});
  uint8_t out[BDTPTransport::kBufferSize];

  Bytes badSum = good;
  badSum[3] ^= 0x01;  // payload 60 61 00: length byte fine, sum off by one
  BDTPTransport::Unwrapped u = BDTPTransport::unwrapFrame(badSum.data(), badSum.size(), out);
  EXPECT_FALSE(u.checksumOk);
  EXPECT_FALSE(u.valid());

  // Good checksum, byte 2 not length - 3.
  Bytes badLength = frameOf(0x07, {0x60, 0x60, 0x05, 0x11});
  // A payload of 4 bytes needs 1 in byte 2, not 5. The length is still reported as 4, so a caller
  // must look at valid() and not at the length alone.
  u = BDTPTransport::unwrapFrame(badLength.data(), badLength.size(), out);
  EXPECT_TRUE(u.checksumOk);
  EXPECT_FALSE(u.lengthOk);
  EXPECT_EQ(u.payloadLength, 4);

  // Too short to hold a length byte.
  Bytes shortPayload = frameOf(0x07, {0x60});
  u = BDTPTransport::unwrapFrame(shortPayload.data(), shortPayload.size(), out);
  EXPECT_TRUE(u.checksumOk);
  EXPECT_FALSE(u.lengthOk);
}

TEST(BdtpFrame, MalformedFramesAreInvalidWithoutOverrun) {
  const Bytes cases[] = {
      {},
      {0x9B},
      {0x9B, 0x9A},                                      // escape of the header cut off
      {0x9B, 0x9A, 0x07, 0x9C},                          // header escape out of range
      {0x47, 0x60, 0x60, 0x00, 0x9C},                    // no leader
      {0x9B, 0x47, 0x9C},                                // no checksum
      {0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2},              // no trailer
      {0x9B, 0x47, 0x60, 0x60, 0x9A},                    // escape at the end
      {0x9B, 0x47, 0x60, 0x9A, 0x50, 0x00, 0x9C},        // escape pair out of range
      {0x9B, 0x47, 0x60, 0x9B, 0x60, 0x00, 0xC2, 0x9C},  // second leader
  };
  for (const Bytes& c : cases) {
    uint8_t out[BDTPTransport::kBufferSize];
    // The empty case may hand over a null pointer, so the length has to be tested before the frame
    // is touched.
    BDTPTransport::Unwrapped u = BDTPTransport::unwrapFrame(c.data(), c.size(), out);
    EXPECT_FALSE(u.valid()) << c.size();
  }
  // 300 bytes between leader and trailer: stops at the buffer's end.
  Bytes huge(302, 0x11);
  huge[0] = 0x9B;
  huge.back() = 0x9C;
  uint8_t out[BDTPTransport::kBufferSize];
  EXPECT_FALSE(BDTPTransport::unwrapFrame(huge.data(), huge.size(), out).valid());
}

TEST(BdtpFrame, PayloadsThatCannotFitAreRefused) {
  // 251 plain bytes fill a frame exactly when the checksum needs no escape.
  Bytes widest = sim::shortPacket(251, 0x11);
  // Leader, header, checksum and trailer add 4 bytes, so 251 + 4 = 255 is the limit and 252
  // already passes it.
  Bytes frame = frameOf(0x01, widest);
  ASSERT_EQ(frame.size(), 255u);
  EXPECT_EQ(frameOf(0x01, sim::shortPacket(252, 0x11)).size(), 0u);
  // 247 bytes of which 5 escaped: 252 inside plus 4 is 256.
  Bytes escaped = sim::shortPacket(247, 0x11);
  for (int i = 0; i < 5; ++i) escaped[10 + i] = 0x9B;
  EXPECT_EQ(frameOf(0x01, escaped).size(), 0u);

  // Queued packets must fit whatever their checksum turns out to be.
  EXPECT_TRUE(BDTPTransport::fitsInFrame(sim::shortPacket(250, 0x11).data(), 250));
  // buildFrame took this payload above, but only because that checksum needed no escape.
  // fitsInFrame keeps a byte free for one, so 250 + 5 = 255 passes and 251 + 5 = 256 does not.
  EXPECT_FALSE(BDTPTransport::fitsInFrame(widest.data(), 251));
  Bytes twoEscapes = sim::shortPacket(248, 0x11);
  // Two escapes make 248 bytes into 250, the most that fits with the spare checksum byte; one more
  // plain byte gives 251 and is refused.
  twoEscapes[5] = twoEscapes[6] = 0x9D;
  EXPECT_TRUE(BDTPTransport::fitsInFrame(twoEscapes.data(), 248));
  twoEscapes.push_back(0x11);
  EXPECT_FALSE(BDTPTransport::fitsInFrame(twoEscapes.data(), 249));
}

TEST(BdtpFrame, SequenceNumbersRunOneToSixtyThree) {
  uint8_t s = 1;
  // 62 steps lead from 1 to 63, and the next wraps to 1, leaving out 0. A value outside the range,
  // such as 200, also goes to 1.
  for (int i = 0; i < 62; ++i) BDTPTransport::nextSequenceNumber(s);
  EXPECT_EQ(s, 63);
  BDTPTransport::nextSequenceNumber(s);
  EXPECT_EQ(s, 1);
  uint8_t wild = 200;
  BDTPTransport::nextSequenceNumber(wild);
  EXPECT_EQ(wild, 1);
}

TEST(BdtpTransport, VerifyTakesSequenceAndKeepsThePreviousOne) {
  ScriptedTransport t;
  // A poll and an acknowledge both numbered 7, then an application message numbered 8. The pair of
  // current and previous number goes from 1, 0 to 7, 1, then 7, 7, then 8, 7: a repeated number
  // still moves into the previous one.
  for (uint8_t header : {0x47, 0x87, 0x08}) {
    Bytes f = header == 0x87 ? frameOf(header, {0x60, 0x60, 0x01, 0x01})
                             : frameOf(header, {0x60, 0x60, 0x00});
    std::copy(f.begin(), f.end(), t.frameBuffer());
    t.verifyAndUnwrap(static_cast<uint16_t>(f.size()));
  }
  EXPECT_EQ(t.sequenceNumber(), 8);
  EXPECT_EQ(t.previousSequenceNumber(), 7);
  EXPECT_EQ(t.frameType(), BdtpFrameType::ApplicationMessage);
  EXPECT_EQ(t.receivedHeader(), 0x08);
}

TEST(BdtpTransport, PortNamesFollowTheDevice) {
  struct Case {
    const char* device;
    int port;
    const char* text;
  } cases[] = {
      {"/dev/dlout0", 1, " KivSide Port 0x1"},   {"/dev/dlout15", 16, " KivSide Port 0x10"},
      {"/dev/dlin0", 129, " CipSide Port 0x81"}, {"/dev/dlin63", 192, " CipSide Port 0xC0"},
      {"/dev/other", 0, " KivSide Port 0x0"},
  };
  for (const Case& c : cases) {
    ScriptedTransport t(c.device);
    EXPECT_EQ(t.portFromDeviceName(), c.port) << c.device;
    EXPECT_EQ(t.printPortName(), c.text);
  }
  // Starting with the leader, these two bytes are printed as a frame even though its end is
  // lacking.
  EXPECT_EQ(BDTPTransport::printBytes(2, Bytes{0x9B, 0x07}.data()), ":0x9B:0x07 ");
}

// A login's password never shows in a frame print, escaped or not, nor in a
// print of the payload.
TEST(BdtpFormat, PrintsHideThePasswordOfAFrameAndOfItsPayload) {
  Bytes login(86, 0x00);
  login[0] = login[1] = 0x60;
  // 86 - 3, as the length rule asks.
  login[2] = 83;
  login[3] = 0x82;
  login[21] = 'u';
  // Three of these bytes need an escape in the frame, so the print must hide both halves of each
  // pair and not lose count of the payload position.
  const Bytes password = {0x00, 0x9B, 0x00, 0x9A, 0x00, 'p', 0x00, 0x9D};
  std::copy(password.begin(), password.end(), login.begin() + 50);
  login[81] = 0x9C;  // a reserved byte that needs escaping too
  const Bytes frame = frameOf(0x05, login);
  const std::string framePrint = BDTPTransport::printBytes(frame.size(), frame.data());
  const std::string payloadPrint = BDTPTransport::printBytes(login.size(), login.data());
  for (const std::string& print : {framePrint, payloadPrint}) {
    EXPECT_EQ(print.find(":0x70"), std::string::npos) << print;  // the 'p'
    EXPECT_EQ(print.find(":0x9D"), std::string::npos) << print;
    // The name lies before the password; this fails if the print hides more than it should.
    EXPECT_NE(print.find(":0x75"), std::string::npos) << "the name shows";
  }
  // 30 password bytes; in the frame three of them travel escaped, as two.
  auto stars = [](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find("0x**"); at != std::string::npos; at = text.find("0x**", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(stars(payloadPrint), 30u);
  // 30 password bytes plus one extra for each of 0x9B, 0x9A and 0x9D.
  EXPECT_EQ(stars(framePrint), 33u);
  EXPECT_NE(framePrint.find(":0x9A:0x02"), std::string::npos)
      << "the escaped reserved byte after the password shows";
}

// --- The stream reader -------------------------------------------------------

const Bytes kPoll7 = {0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2, 0x9C};
const Bytes kAckOk7 = {0x9B, 0x87, 0x60, 0x60, 0x01, 0x01, 0x80, 0x9C};
const Bytes kPoll44 = {0x9B, 0x6C, 0x60, 0x60, 0x00, 0x9A, 0x69, 0x9C};

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// One receive attempt; no frame gives an empty vector.
Bytes receiveOne(ScriptedTransport& t) {
  uint16_t n = t.receiveBdtpPacket2(255);
  return Bytes(t.frameBuffer(), t.frameBuffer() + n);
}

struct ReadCase {
  const char* name;
  std::vector<Bytes> reads;
  Bytes expected;  // empty: no frame
};

// A complete frame is returned only if no newer one has begun by the end of the read. In the third
// case the first poll is whole, but three bytes of the next follow it, so the reader goes on and
// returns the second. A trailer seen before a leader completes nothing.
TEST(BdtpReader, CutsFramesOutOfTheStream) {
  const ReadCase cases[] = {
      {"one frame", {kPoll7}, kPoll7},
      {"two frames in one read: the last", {join({kAckOk7, kPoll44})}, kPoll44},
      {"frame and half of another",
       {join({kPoll7, Bytes(kPoll44.begin(), kPoll44.begin() + 3)}),
        Bytes(kPoll44.begin() + 3, kPoll44.end())},
       kPoll44},
      {"split over reads", {{0x9B}, {0x47, 0x60}, {0x60, 0x00, 0xC2}, {0x9C}}, kPoll7},
      {"noise before the leader", {{0x00, 0x9C, 0x13}, join({{0x77}, kPoll7})}, kPoll7},
      {"leader inside a frame restarts it", {{0x9B, 0x47, 0x60}, kPoll44}, kPoll44},
      {"nothing arrives", {}, {}},
      {"trailer only", {{0x9C}}, {}},
  };
  for (const ReadCase& c : cases) {
    ScriptedTransport t;
    for (const Bytes& r : c.reads) t.addRead(r);
    EXPECT_EQ(receiveOne(t), c.expected) << c.name;
  }
}

TEST(BdtpReader, AllowsThirtyTwoReadsPerFrame) {
  // 28 + 4 = 32 bytes, so one byte per read uses up the 32 reads exactly.
  Bytes frame = frameOf(0x05, sim::shortPacket(28, 0x11));
  ASSERT_EQ(frame.size(), 32u);
  ScriptedTransport byteWise;
  for (uint8_t b : frame) byteWise.addRead({b});
  EXPECT_EQ(receiveOne(byteWise), frame);

  ScriptedTransport oneReadTooMany;
  // The noise byte costs a read of its own, so the attempt ends with the trailer still queued.
  oneReadTooMany.addRead({0x00});
  for (uint8_t b : frame) oneReadTooMany.addRead({b});
  EXPECT_TRUE(receiveOne(oneReadTooMany).empty());
  EXPECT_EQ(oneReadTooMany.readsLeft(), 1u);
}

TEST(BdtpReader, EmptyReadEndsTheAttempt) {
  ScriptedTransport t;
  t.addRead({0x9B, 0x47});
  // The read after this one would complete the poll, so a reader that skipped the empty read would
  // return a frame here.
  t.addRead({});
  t.addRead({0x60, 0x60, 0x00, 0xC2, 0x9C});
  EXPECT_TRUE(receiveOne(t).empty());
}

TEST(BdtpReader, OverLongFrameIsDroppedWithinItsBudget) {
  ScriptedTransport t;
  // At least 400 - 255 = 145 bytes stay queued, ending in a trailer that has no leader before it.
  Bytes longFrame(400, 0x11);
  longFrame[0] = 0x9B;
  longFrame.back() = 0x9C;
  t.addRead(longFrame);
  t.addRead(kPoll7);
  EXPECT_TRUE(receiveOne(t).empty());
  // At most 255 bytes were taken; the rest of the long frame is noise to the
  // next attempt, which finds the poll behind it.
  EXPECT_EQ(receiveOne(t), kPoll7);
}

TEST(BdtpReader, SmallerLimitCapsTheFrame) {
  ScriptedTransport t;
  t.addRead(kAckOk7);
  // The acknowledge is 8 bytes long, one more than the limit.
  EXPECT_EQ(t.receiveBdtpPacket2(7), 0);
}

TEST(BdtpReader, ClosedDeviceReadsNothing) {
  ScriptedTransport t;
  t.addRead(kPoll7);
  t.closeDevice();
  EXPECT_EQ(t.receiveBdtpPacket2(255), 0);
  // The queued read is untouched, so a closed device is not even asked for bytes.
  EXPECT_EQ(t.readsLeft(), 1u);
  EXPECT_EQ(t.sendBdtpPacket(7), -1);
}

TEST(BdtpTransport, SendWritesTheFrameInOneWrite) {
  ScriptedTransport t;
  t.setSequenceNumber(7);
  // makeQuery runs before wrap, as its argument, so the payload is in the buffer by the time wrap
  // frames it.
  uint16_t n = t.wrap(BdtpFrameType::MasterQuery, BDTPTransport::makeQuery(t.payloadBuffer()));
  EXPECT_EQ(t.sendBdtpPacket(n), n);
  EXPECT_EQ(t.written(), kPoll7);
  t.clearBuffers();
  EXPECT_EQ(t.frameBuffer()[0], 0);
  EXPECT_FALSE(t.valid());
}

}  // namespace
