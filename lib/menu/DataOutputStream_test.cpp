// DataOutputStream: big-endian bytes from the Part's example, one target
// write per value, empty texts, and closing past a failed flush.
#include "lib/menu/DataOutputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/io/ByteArrayOutputStream.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace data_output_stream_test {
namespace {

using testsupport::RecordingOutputStream;
using testsupport::throwsExactly;
using Calls = std::vector<std::string>;

TEST(DataOutputStream, ValuesAreBigEndian) {
  uint8_t array[6];
  ByteArrayOutputStream target(array, 6);
  DataOutputStream out(&target);
  out.writeShort(0x1234);
  out.writeInt(-2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(array), 6), "\x12\x34\xFF\xFF\xFF\xFE");
  // The short and the int used up all six bytes of the array, so the target refuses a seventh and
  // its exception arrives unchanged.
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { out.writeByte(7); }, "ByteArrayOutputStream::write"));
}

TEST(DataOutputStream, EachValueIsOneWriteOfTheTarget) {
  RecordingOutputStream target;
  DataOutputStream out(&target);
  // 0x41 to 0x44 are the ASCII codes of A to D, so the recorded call reads as text.
  out.writeInt(0x41424344);
  // 0x145 & 0xFF is 0x45, the letter E.
  out.writeByte(0x145);
  out.writeBoolean(true);
  out.writeBoolean(false);
  out.writeShort(0x4647);
  // Leaves no entry in the list of calls checked below.
  out.writeBytes(String(""));
  out.writeBytes(String("hi"));
  out.flush();
  // The length 6 covers the five characters of "byte:" and the zero byte; without it the string
  // would end before that byte.
  EXPECT_EQ(target.calls, (Calls{"write:ABCD", "byte:E", std::string("byte:\x01"),
                                 std::string("byte:\0", 6), "write:FG", "write:hi", "flush"}));
}

TEST(DataOutputStream, CloseClosesTheTargetEvenWhenFlushFails) {
  RecordingOutputStream target;
  target.failFlush = true;
  DataOutputStream out(&target);
  out.close();
  // The failing flush leaves no record of its own, and close() still reached the target.
  EXPECT_EQ(target.calls, (Calls{"close"}));
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { DataOutputStream(nullptr); },
                                                  "DataOutputStream<init>"));
}

}  // namespace
}  // namespace data_output_stream_test
}  // namespace classlib
