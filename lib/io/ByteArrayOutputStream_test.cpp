// ByteArrayOutputStream: filling a fixed array all-or-nothing, its size and
// reset, and the final close.
#include "lib/io/ByteArrayOutputStream.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace {

using testsupport::throwsExactly;

// Takes an explicit count because the arrays compared here have no terminator.
std::string textOf(const uint8_t* bytes, int count) {
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

TEST(ByteArrayOutputStream, FillsTheArrayAllOrNothing) {
  // The dots make untouched places visible in the comparisons below.
  uint8_t array[6] = {'.', '.', '.', '.', '.', '.'};
  ByteArrayOutputStream stream(array, 6);
  stream.write(reinterpret_cast<const uint8_t*>("ab"), 2);
  stream.write(0x163);  // the low 8 bits: 'c'
  EXPECT_EQ(stream.size(), 3);
  // Three places are free and four bytes are offered. The dots seen afterwards prove that not even
  // the fitting part was stored.
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { stream.write(reinterpret_cast<const uint8_t*>("wxyz"), 4); },
                                 "ByteArrayOutputStream::write"));
  EXPECT_EQ(textOf(array, 6), "abc...");
  stream.write(reinterpret_cast<const uint8_t*>("xyz"), 3);
  // The array is full now: an empty write still passes, while the single byte after it is refused.
  stream.write(reinterpret_cast<const uint8_t*>(""), 0);
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { stream.write('!'); }, "ByteArrayOutputStream::write"));
  // The sign is tested before the room, so a full array still reports the bad argument and not a
  // lack of space.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { stream.write(array, -1); },
                                                      "ByteArrayOutputStream::write"));
  EXPECT_EQ(textOf(array, 6), "abcxyz");
  EXPECT_EQ(stream.size(), 6);
  stream.reset();
  EXPECT_EQ(stream.size(), 0);
  // After reset() the first place is written again; "bcxyz" remains because resetting does not
  // clear the array.
  stream.write('A');
  EXPECT_EQ(textOf(array, 6), "Abcxyz");
}

TEST(ByteArrayOutputStream, CloseIsFinal) {
  uint8_t array[4];
  ByteArrayOutputStream stream(array, 4);
  stream.flush();
  stream.close();
  // A second close is accepted, while the writes and the flush below are refused.
  stream.close();
  const char* const closed = "ByteArrayOutputStream::checkStatus: stream closed";
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.write('a'); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.write(array, 1); }, closed));
  // flush() has nothing to pass on, so the status check is all that it can fail on.
  EXPECT_TRUE(throwsExactly<IoException>([&] { stream.flush(); }, closed));
}

TEST(ByteArrayOutputStream, ConstructionNeedsAnArrayAndACapacity) {
  uint8_t array[1];
  // The null array is refused although the capacity is valid, and below the negative capacity
  // although the array is.
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { ByteArrayOutputStream(nullptr, 1); },
                                                  "ByteArrayOutputStream<init>"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { ByteArrayOutputStream(array, -1); },
                                                      "ByteArrayOutputStream<init>"));
}

}  // namespace
}  // namespace classlib
