/*
 * Checks the byte ring and the packet queue at their limits: exactly full, wrapped, empty and
 * refused input. The helpers build counting byte patterns, so a lost, repeated or reordered byte
 * shows up as a mismatch. Traces are checked by capturing standard output while a debug switch is
 * set.
 */
#include "matrixapp/base/RBuf.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "matrixapp/base/Debug.h"
#include "matrixapp/base/rqueue.h"

namespace {

// Values wrap after 255, so sequence(256, 0) ends at 255 and longer runs repeat.
std::vector<uint8_t> sequence(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// Sized for a full ring first, because RBuf::readAll() writes without checking the room; then cut
// to the bytes moved.
std::vector<uint8_t> readAll(RBuf& ring) {
  std::vector<uint8_t> out(ring.getSize());
  out.resize(ring.readAll(out.data()));
  return out;
}

// Runs `action` with the given debug switch set and returns what it printed.
template <typename Action>
std::string printedWith(uint32_t debugSwitch, Action action) {
  Debug::instance().addSwitch(debugSwitch);
  testing::internal::CaptureStdout();
  action();
  std::string out = testing::internal::GetCapturedStdout();
  // Clears the switches so that later tests do not print traces.
  Debug::instance().clearSwitches();
  return out;
}

}  // namespace

TEST(RBuf, HoldsExactlyItsSize) {
  RBuf ring(255);
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(ring.put(static_cast<uint8_t>(i))) << i;
  EXPECT_FALSE(ring.put(0xAA));
  EXPECT_EQ(ring.count(), 255);
  EXPECT_EQ(ring.status(), RBufStatus::FULL);
  // Neither this write nor the refused 0xAA may overwrite a held byte; the full read below proves
  // it.
  EXPECT_EQ(ring.write(sequence(3, 0).data(), 3), 0);
  EXPECT_EQ(readAll(ring), sequence(255, 0));
  EXPECT_EQ(ring.status(), RBufStatus::EMPTY);
  EXPECT_EQ(RBuf().getSize(), 256);
}

TEST(RBuf, WrapsAroundTheEnd) {
  RBuf ring(255);
  // Leaves both indexes at 200 with the ring empty, so the next 100 bytes fill places 200 to 254
  // and then 0 to 44.
  EXPECT_EQ(ring.write(sequence(200, 0).data(), 200), 200);
  EXPECT_EQ(readAll(ring).size(), 200u);
  EXPECT_EQ(ring.write(sequence(100, 7).data(), 100), 100);
  EXPECT_EQ(ring.count(), 100);  // write index now behind the read index
  EXPECT_EQ(ring.status(), RBufStatus::PARTIAL);
  EXPECT_EQ(readAll(ring), sequence(100, 7));
  EXPECT_EQ(ring.count(), 0);
}

TEST(RBuf, WriteStoresWhatFits) {
  RBuf ring(10);
  EXPECT_EQ(ring.write(sequence(4, 1).data(), 0), 0);
  EXPECT_EQ(ring.status(), RBufStatus::EMPTY);
  EXPECT_EQ(ring.write(sequence(6, 1).data(), 6), 6);
  // Six places are taken, so only 50 to 53 go in and the last two bytes are left to the caller.
  EXPECT_EQ(ring.write(sequence(6, 50).data(), 6), 4);
  EXPECT_EQ(ring.status(), RBufStatus::FULL);
  EXPECT_EQ(ring.get(), 1);
  EXPECT_EQ(ring.count(), 9);
}

TEST(RBuf, GetFromEmptyAndClear) {
  RBuf ring(4);
  // A get() on an empty ring must not move the read index, or the later put and get would no
  // longer meet.
  EXPECT_EQ(ring.get(), 0);
  EXPECT_EQ(ring.status(), RBufStatus::EMPTY);
  ring.put(9);
  ring.put(8);
  ring.clear();
  EXPECT_EQ(ring.count(), 0);
  EXPECT_EQ(ring.get(), 0);
  ring.put(5);
  EXPECT_EQ(ring.get(), 5);
}

TEST(RBuf, TracesWritesUnderQueuesSwitch) {
  RBuf ring(4);
  const uint8_t byte = 1;
  // Status=1 is EMPTY: the trace is printed before the byte is stored.
  EXPECT_EQ(printedWith(QUEUES, [&] { ring.write(&byte, 1); }),
            "Start write to ringbuffer: numbytes=1 :Status=1\n");
}

TEST(rqueue, KeepsPacketsWholeAndInOrder) {
  rqueue queue(4, 16);
  // The third packet is empty and must still take its turn in the queue.
  const std::vector<std::vector<uint8_t>> packets = {
      sequence(16, 0), sequence(1, 9), {}, sequence(5, 3), sequence(7, 40), sequence(2, 1)};
  uint8_t out[16];
  size_t popped = 0;
  for (size_t pushed = 0; pushed < packets.size(); ++pushed) {
    ASSERT_TRUE(queue.push(packets[pushed].data(), packets[pushed].size()));
    // Pops after the second, fourth and sixth push, so the count peaks at four, the queue's first
    // argument, and three packets remain for the loop below.
    if (pushed % 2 == 1) {  // keep the queue half busy so the slots wrap
      const auto& want = packets[popped++];
      ASSERT_EQ(queue.pop(out), want.size());
      EXPECT_EQ(std::vector<uint8_t>(out, out + want.size()), want);
    }
  }
  EXPECT_EQ(queue.count(), packets.size() - popped);
  while (popped < packets.size()) {
    const auto& want = packets[popped++];
    ASSERT_EQ(queue.pop(out), want.size());
    EXPECT_EQ(std::vector<uint8_t>(out, out + want.size()), want);
  }
  // pop() also returned 0 for the stored empty packet; only count() tells that apart from an empty
  // queue.
  EXPECT_EQ(queue.pop(out), 0);
}

TEST(rqueue, FullQueueRefusesAndSaysSo) {
  rqueue queue(255, 255);
  const auto packet = sequence(255, 0);
  for (int i = 0; i < 255; ++i) ASSERT_TRUE(queue.push(packet.data(), packet.size())) << i;
  EXPECT_EQ(queue.count(), 255);
  bool pushed = true;
  // Even a one-byte packet is refused: the limit here is the number of packets. The write index is
  // back at 0 after 255 pushes.
  EXPECT_EQ(printedWith(CRITICAL_ERRORS, [&] { pushed = queue.push(packet.data(), 1); }),
            "rQueue FULL!! Write Index == 0\n");
  EXPECT_FALSE(pushed);
  queue.clear();
  EXPECT_EQ(queue.count(), 0);
  EXPECT_TRUE(queue.push(packet.data(), 1));
}

TEST(rqueue, OversizedPacketLeavesQueueUnchanged) {
  rqueue queue(255, 255);
  const auto small = sequence(3, 1);
  const auto big = sequence(256, 0);
  ASSERT_TRUE(queue.push(small.data(), small.size()));
  // One byte over the packet limit of 255; the small packet before it must stay the only one
  // queued.
  EXPECT_FALSE(queue.push(big.data(), big.size()));
  EXPECT_EQ(queue.count(), 1);
  uint8_t out[255];
  EXPECT_EQ(queue.pop(out), 3);
  EXPECT_EQ(queue.pop(out), 0);
}
