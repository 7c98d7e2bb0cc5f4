#include "matrixapp/net/PaxonNetPreparser.h"

#include <gtest/gtest.h>

#include "matrixapp/testing/PacketBuilders.h"
#include "matrixapp/testing/ReceivedMessages.h"

namespace {

constexpr int kConnection = 0x01020304;

class PreparserTest : public ::testing::Test {
 protected:
  void feed(const std::vector<uint8_t>& bytes, size_t from, size_t count,
            int connection = kConnection) {
    preparser.handle(bytes.data() + from, static_cast<int>(count), connection);
  }
  // The sizes of every queued message, in order.
  std::vector<int32_t> queuedSizes() {
    std::vector<int32_t> sizes;
    while (auto m = takeMessage(queue, 0)) {
      EXPECT_EQ(m->port, 121);
      sizes.push_back(m->size);
    }
    return sizes;
  }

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

TEST_F(PreparserTest, ChunksThatAreNoLongPacketStartAreTakenWhole) {
  auto two = shortPacket(21);
  auto second = shortPacket(21);
  two.insert(two.end(), second.begin(), second.end());
  feed(two, 0, two.size());  // two short packets in one read
  feed(two, 0, 10);          // a short packet split over reads
  feed(two, 10, 11);
  feed(longPacket(300), 0, 3);  // too short to tell its form
  auto whole = longPacket(300);
  feed(whole, 0, whole.size());  // a long packet read whole
  EXPECT_EQ(queuedSizes(), (std::vector<int32_t>{42, 10, 11, 3, 300}));
  EXPECT_FALSE(preparser.hasPartialPacket(kConnection));
}

TEST_F(PreparserTest, PartialPacketsAreKeptPerConnectionAndDroppedOnClear) {
  auto packet = longPacket(600);
  feed(packet, 0, 200, 7);
  feed(packet, 0, 200, 8);
  preparser.clear(7);
  EXPECT_FALSE(preparser.hasPartialPacket(7));
  auto fresh = shortPacket(21);
  feed(fresh, 0, fresh.size(), 7);  // a new connection with the old number
  feed(packet, 200, 400, 8);
  EXPECT_EQ(queuedSizes(), (std::vector<int32_t>{21, 600}));
}

TEST_F(PreparserTest, InvalidArgumentsQueueNothing) {
  auto packet = shortPacket(21);
  preparser.handle(nullptr, 21, 1);
  preparser.handle(packet.data(), 0, 1);
  preparser.handle(packet.data(), 21, -1);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(DataHolder, TakesOnlyWhatThePacketLacks) {
  DataHolder holder(10);
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(holder.addBytes(bytes, 6), 6u);
  EXPECT_FALSE(holder.isComplete());
  EXPECT_EQ(holder.addBytes(bytes, 8), 4u);
  EXPECT_TRUE(holder.isComplete());
  EXPECT_EQ(holder.data()[9], 4);
}

}  // namespace
