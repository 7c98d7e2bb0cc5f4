#include "matrixapp/net/DiagThrottle.h"

#include <gtest/gtest.h>

#include <vector>

namespace diag_throttle_test {
namespace {

using std::chrono::milliseconds;

struct Occurrence {
  int atMs;
  bool due;
  uint64_t times;  // when due
};

// The first occurrence is written at once; later ones wait for the interval
// and the line that ends the wait counts every occurrence held back.
TEST(DiagThrottle, WritesOneLinePerIntervalCountingWhatItHeldBack) {
  const std::vector<Occurrence> occurrences = {
      {0, true, 1},      {1, false, 0},    {9999, false, 0},  {10000, true, 3},
      {10001, false, 0}, {25000, true, 2}, {25001, false, 0}, {35000, true, 2},
  };
  DiagThrottle throttle(milliseconds(10000));
  const DiagThrottle::Clock::time_point start{};
  for (const Occurrence& o : occurrences) {
    uint64_t times = 0;
    EXPECT_EQ(throttle.due(start + milliseconds(o.atMs), times), o.due) << "at " << o.atMs;
    if (o.due) {
      EXPECT_EQ(times, o.times) << "at " << o.atMs;
    }
  }
}

TEST(DiagThrottle, LineSaysHowManyOccurrencesItStandsFor) {
  EXPECT_EQ(DiagThrottle::timesText(1), "");
  EXPECT_EQ(DiagThrottle::timesText(1234), " (1234 times since the last such line)");
}

}  // namespace
}  // namespace diag_throttle_test
