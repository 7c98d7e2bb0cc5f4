// ByteArrayInputStream: reading, skipping, marking and going back over a
// caller's array, an empty array, and the final close.
#include "lib/io/ByteArrayInputStream.h"

#include <gtest/gtest.h>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::throwsExactly;

TEST(ByteArrayInputStream, ReadsTheArrayInOrderThenEnds) {
  // The last two values have the top bit set; they must come back as 128 and 255, not as negative
  // numbers.
  const uint8_t bytes[] = {1, 2, 3, 0x80, 0xFF};
  ByteArrayInputStream stream(bytes, 5);
  EXPECT_EQ(stream.available(), 5);
  EXPECT_EQ(stream.read(), 1);
  uint8_t buffer[8] = {};
  // Takes the bytes 2 and 3, so the second of them ends up in buffer[1].
  EXPECT_EQ(stream.read(buffer, 2), 2);
  EXPECT_EQ(buffer[1], 3);
  EXPECT_EQ(stream.read(), 0x80);
  // More is asked for than is left: the one remaining byte is a short read, not yet the end.
  EXPECT_EQ(stream.read(buffer, 8), 1);
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(stream.available(), 0);
  EXPECT_EQ(stream.read(), -1);
  // At the end the two reads answer -1, while skip() answers 0.
  EXPECT_EQ(stream.read(buffer, 8), -1);
  EXPECT_EQ(stream.skip(5), 0);
}

TEST(ByteArrayInputStream, EmptyArrayEndsAtOnce) {
  // C++ has no arrays of length zero, so one byte is there but declared as length 0; the 7 must
  // not be delivered.
  const uint8_t bytes[] = {7};
  ByteArrayInputStream stream(bytes, 0);
  uint8_t buffer[8];
  EXPECT_EQ(stream.available(), 0);
  EXPECT_EQ(stream.read(), -1);
  EXPECT_EQ(stream.read(buffer, 8), -1);
  EXPECT_EQ(stream.skip(5), 0);
}

TEST(ByteArrayInputStream, ResetGoesBackToTheMarkOrTheStart) {
  const uint8_t bytes[] = {10, 11, 12, 13, 14, 15};
  ByteArrayInputStream stream(bytes, 6);
  EXPECT_TRUE(stream.markSupported());
  EXPECT_EQ(stream.read(), 10);
  EXPECT_EQ(stream.skip(3), 3);
  // Nothing was marked so far, so after four consumed bytes this returns to the very start.
  stream.reset();
  EXPECT_EQ(stream.read(), 10);
  EXPECT_EQ(stream.available(), 5);
  // A limit of 0 does not make the mark expire: after skipping the remaining 5 bytes, reset()
  // still finds the 11.
  stream.mark(0);
  EXPECT_EQ(stream.skip(100), 5);
  stream.reset();
  EXPECT_EQ(stream.read(), 11);
  // Negative counts read and skip nothing.
  uint8_t buffer[4];
  // The result is 0 and not -1, since bytes are left; the read of 12 below shows that neither call
  // moved the stream.
  EXPECT_EQ(stream.read(buffer, -1), 0);
  EXPECT_EQ(stream.skip(-3), 0);
  EXPECT_EQ(stream.read(), 12);
}

TEST(ByteArrayInputStream, CloseIsFinal) {
  const uint8_t bytes[] = {1, 2};
  ByteArrayInputStream stream(bytes, 2);
  stream.close();
  // close() does not check the status, so closing twice is allowed.
  stream.close();
  uint8_t buffer[2];
  const char* const closed = "ByteArrayInputStream::checkStatus: stream closed";
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.read(buffer, 2); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.available(); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.skip(1); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.reset(); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.mark(1); }, closed));
  // Unlike mark(1) above, the negative limit is refused for its own sake, before the closed state
  // is looked at.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { stream.mark(-1); }, "ByteArrayInputStream::mark: readAheadLimit < 0"));
}

TEST(ByteArrayInputStream, ConstructionNeedsAnArrayAndALength) {
  const uint8_t bytes[] = {1};
  // Each bad argument is paired with a good one, so the exception can be traced to one check.
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { ByteArrayInputStream(nullptr, 1); },
                                                  "ByteArrayInputStream<init>"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { ByteArrayInputStream(bytes, -1); },
                                                      "ByteArrayInputStream<init>"));
}

}  // namespace
}  // namespace classlib
