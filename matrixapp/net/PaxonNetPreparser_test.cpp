/*
 * Feeds chosen byte streams to a preparser in chosen reads and compares what arrives on the queue
 * with the packets that were sent. The fixture owns both the queue and the preparser, so each test
 * starts with no held bytes, while the cases inside one test share them and must leave both empty
 * for the next case. Most checks look at the sizes and order of the queued packets; a few compare
 * whole contents, with the connection's number expected in bytes 14 to 17. The last test exercises
 * DataHolder alone.
 */
#include "matrixapp/net/PaxonNetPreparser.h"

#include <gtest/gtest.h>

#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"

namespace {

// All four bytes differ, so a number stamped in the wrong byte order would show.
constexpr int kConnection = 0x01020304;

class PreparserTest : public ::testing::Test {
 protected:
  void feed(const std::vector<uint8_t>& bytes, size_t from, size_t count,
            int connection = kConnection) {
    EXPECT_TRUE(preparser.handle(bytes.data() + from, static_cast<int>(count), connection));
  }
  // The sizes of every queued message, in order.
  std::vector<int32_t> queuedSizes() {
    std::vector<int32_t> sizes;
    // Taking the messages also empties the queue, so the next case of a table starts clean.
    while (auto m = takeMessage(queue, 0)) {
      EXPECT_EQ(m->port, 121);
      sizes.push_back(m->size);
    }
    return sizes;
  }

  // Declared before the preparser, which takes a reference to it on construction and is destroyed
  // first.
  ControllerQueue queue{768};
  PaxonNetPreparser preparser{queue};
};

TEST_F(PreparserTest, ShortPacketIsQueuedWithConnectionNumberInSourceUid) {
  auto packet = shortPacket(21);
  feed(packet, 0, packet.size());
  auto m = takeMessage(queue, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->port, 121);
  auto expected = packet;
  expected[14] = 0x01, expected[15] = 0x02, expected[16] = 0x03, expected[17] = 0x04;
  EXPECT_EQ(bytesOf(*m), expected);
}

TEST_F(PreparserTest, ChunkTooShortForTheNumberIsQueuedUnchanged) {
  // The number needs bytes 14 to 17, so 17 bytes is the largest size that goes unstamped.
  auto packet = shortPacket(17);
  feed(packet, 0, packet.size());
  auto m = takeMessage(queue, 0);
  ASSERT_TRUE(m);
  EXPECT_EQ(bytesOf(*m), packet);
}

TEST_F(PreparserTest, LongPacketInTwoReadsIsQueuedOnceWhole) {
  auto packet = longPacket(600);
  feed(packet, 0, 200);
  EXPECT_TRUE(preparser.hasPartialPacket(kConnection));
  EXPECT_EQ(queue.size(), 0u);
  feed(packet, 200, 400);
  EXPECT_FALSE(preparser.hasPartialPacket(kConnection));
  auto m = takeMessage(queue, 0);
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size, 600);
  auto got = bytesOf(*m);
  EXPECT_EQ(got[14], 0x01);
  EXPECT_EQ(got[17], 0x04);
  // Puts the sent bytes back over the number so that one comparison covers the rest of the packet.
  got[14] = packet[14], got[15] = packet[15], got[16] = packet[16], got[17] = packet[17];
  EXPECT_EQ(got, packet);
}

// What follows a long-form packet in the same read is the next packet, not
// an overrun: both packets are kept.
TEST_F(PreparserTest, BytesAfterALongPacketStartTheNextPacket) {
  struct Case {
    const char* name;
    std::vector<size_t> reads;
    std::vector<int32_t> queued;
  };
  auto stream = longPacket(600);
  auto tail = shortPacket(100);
  stream.insert(stream.end(), tail.begin(), tail.end());
  // The second packet starts in the middle of the second read, in the middle of the only read, and
  // exactly at the start of the third read.
  const Case cases[] = {
      {"200 + 500", {200, 500}, {600, 100}},
      {"whole stream in one read", {700}, {600, 100}},
      {"200 + 400 + 100", {200, 400, 100}, {600, 100}},
  };
  for (const Case& c : cases) {
    size_t at = 0;
    for (size_t n : c.reads) {
      feed(stream, at, n);
      at += n;
    }
    EXPECT_EQ(queuedSizes(), c.queued) << c.name;
    EXPECT_FALSE(preparser.hasPartialPacket(kConnection)) << c.name;
  }
}

// Packets are framed by their own lengths however the stream is cut.
TEST_F(PreparserTest, EveryPacketIsQueuedOnceWhateverTheCuts) {
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    std::vector<size_t> reads;  // the rest of the stream follows in one read
  };
  // Several cuts aim at the header. A cut at 23 follows the 21-byte packet with two bytes of the
  // long header. A cut at 3 leaves the 4-byte packet one byte short, so completing its header must
  // also complete the packet. The size 65538 is the largest the long form can state, 0xFFFF + 3.
  const Case cases[] = {
      {"two short packets in one read", {shortPacket(21), shortPacket(30)}, {}},
      {"three short packets in one read", {shortPacket(21), shortPacket(4), shortPacket(255)}, {}},
      {"a short packet split after 10 bytes", {shortPacket(21)}, {10}},
      {"a short packet split inside its header", {shortPacket(21)}, {2}},
      {"a header in three reads", {shortPacket(21), shortPacket(21)}, {1, 1, 1}},
      {"a 4-byte packet cut after its third byte", {shortPacket(4), shortPacket(21)}, {3}},
      {"long then short in one read", {longPacket(600), shortPacket(21)}, {}},
      {"short then long, cut inside the long header", {shortPacket(21), longPacket(300)}, {23}},
      {"the largest long packet in two reads", {longPacket(65538)}, {40000}},
      {"a long-form command in the short form", {shortPacket(21, 0x6E)}, {}},
  };
  for (const Case& c : cases) {
    Bytes stream;
    std::vector<int32_t> sizes;
    for (const Bytes& p : c.packets) {
      stream.insert(stream.end(), p.begin(), p.end());
      sizes.push_back(static_cast<int32_t>(p.size()));
    }
    size_t at = 0;
    for (size_t n : c.reads) {
      EXPECT_TRUE(preparser.handle(stream.data() + at, static_cast<int>(n), kConnection));
      at += n;
    }
    EXPECT_TRUE(
        preparser.handle(stream.data() + at, static_cast<int>(stream.size() - at), kConnection));
    EXPECT_EQ(queuedSizes(), sizes) << c.name;
    EXPECT_FALSE(preparser.hasPartialPacket(kConnection)) << c.name;
  }
}

// Every byte passes through a holder here. The first byte makes a holder for a 4-byte header, the
// fourth extends it to 21, and the twenty-first queues the packet and removes the holder, so the
// next byte starts afresh.
TEST_F(PreparserTest, OneByteAtATimeGivesEachPacketWithItsNumber) {
  Bytes stream = shortPacket(21);
  const Bytes second = longPacket(300);
  stream.insert(stream.end(), second.begin(), second.end());
  for (size_t i = 0; i < stream.size(); ++i)
    ASSERT_TRUE(preparser.handle(&stream[i], 1, kConnection)) << i;
  // The first packet is built again because stream now holds both packets.
  for (const Bytes& sent : {shortPacket(21), second}) {
    auto m = takeMessage(queue, 0);
    ASSERT_TRUE(m);
    Bytes expected = sent;
    expected[14] = 0x01, expected[15] = 0x02, expected[16] = 0x03, expected[17] = 0x04;
    EXPECT_EQ(bytesOf(*m), expected);
  }
  EXPECT_EQ(takeMessage(queue, 0), nullptr);
}

// A header that starts no packet ends the connection's framing: what it
// held is dropped and handle() says so; other connections go on.
TEST_F(PreparserTest, BytesThatStartNoPacketLoseTheFraming) {
  struct Case {
    const char* name;
    Bytes garbage;
    size_t firstRead;  // of the garbage; the rest follows in a second read
  };
  // Byte 2 of 0x00 gives a size of 0 + 3 = 3, below the smallest short packet of 4. The long
  // length 0x0010 gives 16 + 3 = 19, below the smallest long packet of 20. The third header has an
  // acceptable length and fails on its command alone.
  const Case cases[] = {
      {"short length below the smallest packet", {0x60, 0x60, 0x00, 0x45, 1, 2}, 6},
      {"long length below the smallest packet", {0x00, 0x10, 0xFF, 0x6E, 1, 2}, 6},
      {"long marker with a command that has no long form", {0x01, 0x00, 0xFF, 0x45}, 4},
      {"garbage header in two reads", {0x60, 0x60, 0x00, 0x45}, 2},
  };
  for (const Case& c : cases) {
    Bytes stream = shortPacket(21);
    stream.insert(stream.end(), c.garbage.begin(), c.garbage.end());
    // The valid 21-byte packet shares the first read with the garbage and must still be queued
    // before the framing is lost.
    const size_t first = 21 + c.firstRead;
    // When the first read covers the whole stream there is no second one. In the last case the
    // first read ends at byte 23 of 25, so the loss is found only when the held header is
    // completed.
    const bool kept = preparser.handle(stream.data(), static_cast<int>(first), kConnection) &&
                      (first == stream.size() ||
                       preparser.handle(stream.data() + first,
                                        static_cast<int>(stream.size() - first), kConnection));
    EXPECT_FALSE(kept) << c.name;
    EXPECT_EQ(queuedSizes(), (std::vector<int32_t>{21})) << c.name;
    EXPECT_FALSE(preparser.hasPartialPacket(kConnection)) << c.name;
  }
  auto other = longPacket(300);
  // The same preparser goes on after the losses above, and a packet split over two reads on
  // connection 9 still comes out whole.
  EXPECT_TRUE(preparser.handle(other.data(), 100, 9));
  EXPECT_TRUE(preparser.handle(other.data() + 100, 200, 9));
  EXPECT_EQ(queuedSizes(), (std::vector<int32_t>{300}));
}

TEST_F(PreparserTest, PartialPacketsAreKeptPerConnectionAndDroppedOnClear) {
  auto packet = longPacket(600);
  feed(packet, 0, 200, 7);
  feed(packet, 0, 200, 8);
  preparser.clear(7);
  EXPECT_FALSE(preparser.hasPartialPacket(7));
  auto fresh = shortPacket(21);
  feed(fresh, 0, fresh.size(), 7);  // a new connection with the old number
  // Connection 8 began its packet first but completes it last, so the queue holds 21 and then 600:
  // the order is that of completion.
  feed(packet, 200, 400, 8);
  EXPECT_EQ(queuedSizes(), (std::vector<int32_t>{21, 600}));
}

TEST_F(PreparserTest, InvalidArgumentsQueueNothing) {
  auto packet = shortPacket(21);
  // True although nothing is queued, because false is kept for a stream that cannot be framed any
  // more.
  EXPECT_TRUE(preparser.handle(nullptr, 21, 1));
  EXPECT_TRUE(preparser.handle(packet.data(), 0, 1));
  EXPECT_TRUE(preparser.handle(packet.data(), 21, -1));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(DataHolder, TakesOnlyWhatThePacketLacksAndGrowsToTheHeadersSize) {
  DataHolder holder(10);
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(holder.addBytes(bytes, 6), 6u);
  EXPECT_FALSE(holder.isComplete());
  // Six of the ten bytes are held, so four of the eight offered are taken and position 9 gets the
  // value 4. Growing to 12 must keep that byte and leave room for two more.
  EXPECT_EQ(holder.addBytes(bytes, 8), 4u);
  EXPECT_TRUE(holder.isComplete());
  EXPECT_EQ(holder.data()[9], 4);
  holder.extendTo(12);
  EXPECT_FALSE(holder.isComplete());
  EXPECT_EQ(holder.addBytes(bytes, 8), 2u);
  EXPECT_TRUE(holder.isComplete());
  EXPECT_EQ(holder.data()[9], 4);
}

}  // namespace
