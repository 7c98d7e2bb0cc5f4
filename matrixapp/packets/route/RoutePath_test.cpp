// RoutePath: hop counts of received paths, pushing and popping, the
// confirming switch's hops, and the printed form.
#include "matrixapp/packets/route/RoutePath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace route_path_test {
namespace {

using Bytes = std::vector<uint8_t>;

// The buffer starts as 0xEE, a value no test here uses as a hop, so a byte that toBytes failed to
// write would show up in the comparison.
Bytes wireOf(const RoutePath& path) {
  Bytes out(RoutePath::kWireSize, 0xEE);
  path.toBytes(out.data());
  return out;
}

std::string printed(const RoutePath& path) {
  std::ostringstream out;
  path.print(out);
  return out.str();
}

// The rows cover a plain path, a full one with no 0 to stop the count, a leading 0 that hides the
// hops behind it, and a 0 in the middle.
TEST(RoutePath, ReceivedPathsCountTheHopsBeforeTheFirstZeroAndKeepAllBytes) {
  struct Case {
    Bytes wire;
    int count;
    const char* text;
  } cases[] = {
      {{0x81, 0x05, 0, 0, 0, 0, 0, 0}, 2, "[0x81, 0x05]"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, 8, "[0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08]"},
      {{0, 0x81, 0x05, 0, 0, 0, 0, 0}, 0, "[]"},
      {{0x81, 0, 0x05, 0x07, 0, 0, 0, 0}, 1, "[0x81]"},
  };
  for (const Case& c : cases) {
    const RoutePath path(c.wire.data(), c.wire.size());
    EXPECT_EQ(path.count(), c.count);
    EXPECT_EQ(path.toString(), c.text);
    // For 81 00 05 07 the count is 1, yet 05 and 07 must still go out, because toBytes ignores the
    // count.
    EXPECT_EQ(wireOf(path), c.wire) << "sent again unchanged";
  }
  EXPECT_EQ(printed(RoutePath(cases[0].wire.data(), 8)), " Route[0x81, 0x05]\n");
  EXPECT_EQ(printed(RoutePath()), " Route[]\n");
}

TEST(RoutePath, AReceivedPathShorterThanEightBytesReadsTheRestAsZero) {
  // The vector owns three bytes, so the constructor has to stop at `available` rather than read
  // eight.
  const Bytes wire = {0x81, 0x05, 0x03};
  const RoutePath path(wire.data(), wire.size());
  EXPECT_EQ(path.count(), 3);
  EXPECT_EQ(wireOf(path), (Bytes{0x81, 0x05, 0x03, 0, 0, 0, 0, 0}));
}

TEST(RoutePath, PushAppendsNonZeroHopsUpToEight) {
  RoutePath path;
  EXPECT_FALSE(path.push(0));
  EXPECT_EQ(path.count(), 0);
  for (uint8_t hop = 1; hop <= 8; ++hop) EXPECT_TRUE(path.push(hop));
  // A ninth hop is refused without touching the eight held, as the wire comparison below confirms.
  EXPECT_FALSE(path.push(9));
  EXPECT_EQ(path.count(), 8);
  EXPECT_EQ(wireOf(path), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(RoutePath, PushingTwoStopsAtTheFirstThatFails) {
  // Four hops from the constructor and two from the next push make six, which leaves room for
  // exactly two more.
  RoutePath path(1, 2, 3, 4);
  ASSERT_TRUE(path.push(5, 6));
  EXPECT_FALSE(path.push(7, 0));  // the 7 stays
  EXPECT_EQ(path.toString(), "[0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07]");
  EXPECT_FALSE(path.push(8, 9));  // the 8 fills the path, the 9 finds no room
  EXPECT_EQ(path.count(), 8);
  RoutePath empty;
  EXPECT_FALSE(empty.push(0, 5));  // the second is not tried
  EXPECT_EQ(empty.count(), 0);
}

TEST(RoutePath, PushDropsStaleBytesBehindTheHops) {
  // With a count of 1 the new hop lands on index 1, over the 0. If push left 05 and 07 in place, a
  // receiver would count four hops instead of two.
  const Bytes wire = {0x81, 0, 0x05, 0x07, 0, 0, 0, 0};
  RoutePath path(wire.data(), wire.size());
  ASSERT_TRUE(path.push(0x03));
  EXPECT_EQ(wireOf(path), (Bytes{0x81, 0x03, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(path.toString(), "[0x81, 0x03]");
}

TEST(RoutePath, HopsOfTwoAndFourLeaveOutZeros) {
  // The casts pick the two-hop constructor: a literal 0 also converts to a null pointer, so the
  // call would be ambiguous with the wire constructor.
  EXPECT_EQ(RoutePath(uint8_t{0}, uint8_t{0x85}).toString(), "[0x85]");
  EXPECT_EQ(RoutePath(0x01, 0x85, 0x03, 0x01).toString(), "[0x01, 0x85, 0x03, 0x01]");
}

TEST(RoutePath, PopTakesTheLastHopOffAndGivesZeroWhenEmpty) {
  RoutePath path(0x81, 0x05);
  EXPECT_EQ(path.pop(), 0x05);
  // The popped byte must be cleared as well as uncounted, or a receiver would count it again.
  EXPECT_EQ(wireOf(path), (Bytes{0x81, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(path.pop(), 0x81);
  EXPECT_EQ(path.pop(), 0);
  EXPECT_EQ(path.count(), 0);
}

// Rows may be shorter than eight bytes since the constructor fills up with zeros. In {03, 01} the
// even count drops 01, 03 becomes kivPort, and the pop from the now empty path gives cipPort 0.
TEST(RoutePath, TheConfirmingSwitchTakesItsTwoHopsAndLeavesTheRest) {
  struct Case {
    Bytes wire;
    int kivPort;
    int cipPort;
    const char* rest;
  } cases[] = {
      // Station on port 3 (its own number 1), pod on 0x85 (its own 1).
      {{0x01, 0x85, 0x03, 0x01}, 3, 0x85, "[0x01]"},
      // A cascade: this switch's hops 3 and 0x81, the next switch's 2 and
      // 0x85, the pod's own port last.
      {{0x01, 0x85, 0x02, 0x81, 0x03, 0x01}, 3, 0x81, "[0x01, 0x85, 0x02]"},
      // The next switch receives an odd count: nothing dropped first.
      {{0x01, 0x85, 0x02}, 2, 0x85, "[0x01]"},
      {{0x03, 0x01}, 3, 0, "[]"},
      {{}, 0, 0, "[]"},
  };
  for (const Case& c : cases) {
    RoutePath path(c.wire.data(), c.wire.size());
    const RoutePath::OwnHops hops = path.takeOwnHops();
    EXPECT_EQ(hops.kivPort, c.kivPort);
    EXPECT_EQ(hops.cipPort, c.cipPort);
    EXPECT_EQ(path.toString(), c.rest);
  }
}

}  // namespace
}  // namespace route_path_test
