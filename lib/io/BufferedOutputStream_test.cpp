// BufferedOutputStream: writes leave a full buffer at a time, each followed
// by a flush of the target; a failed write keeps the buffer; close drops a
// failed flush; destruction discards what was not flushed.
#include "lib/io/BufferedOutputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace buffered_output_stream_test {
namespace {

using testsupport::RecordingOutputStream;
using testsupport::throwsExactly;
using Calls = std::vector<std::string>;

// Passes the whole text in one block write, without a terminator.
void writeText(OutputStream& stream, const std::string& text) {
  stream.write(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

TEST(BufferedOutputStream, FullBuffersLeaveOneWriteAtATime) {
  RecordingOutputStream target;
  BufferedOutputStream out(&target, 4);
  // Ten bytes fill the buffer of four twice; "ij" stays behind and shows up in the calls only
  // after the explicit flush.
  writeText(out, "abcdefghij");
  EXPECT_EQ(target.calls, (Calls{"write:abcd", "flush", "write:efgh", "flush"}));
  out.flush();
  // Nothing is buffered by now, so this one adds a "flush" without a "write" before it.
  out.flush();
  EXPECT_EQ(target.calls,
            (Calls{"write:abcd", "flush", "write:efgh", "flush", "write:ij", "flush", "flush"}));
  target.calls.clear();
  // The single-byte form must flush on the fourth byte by itself, just as the block form does.
  for (char c : std::string("wxyz")) out.write(c);
  EXPECT_EQ(target.calls, (Calls{"write:wxyz", "flush"}));
}

TEST(BufferedOutputStream, DefaultBufferHolds512Bytes) {
  RecordingOutputStream target;
  BufferedOutputStream out(&target);
  // One byte short of full: nothing may reach the target until the next write takes the last
  // place.
  writeText(out, std::string(511, 'x'));
  EXPECT_TRUE(target.calls.empty());
  out.write('y');
  EXPECT_EQ(target.calls, (Calls{"write:" + std::string(511, 'x') + "y", "flush"}));
}

TEST(BufferedOutputStream, FailedWriteKeepsTheBufferedBytes) {
  RecordingOutputStream target;
  BufferedOutputStream out(&target, 8);
  writeText(out, "abc");
  target.failWrite = true;
  // The target throws before the buffer's counters are reset, so the three bytes are still there
  // for the second flush.
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.flush(); }, "RecordingOutputStream::write"));
  target.failWrite = false;
  out.flush();
  // The expected calls show the successful attempt alone, with the text complete and not doubled.
  EXPECT_EQ(target.calls, (Calls{"write:abc", "flush"}));
}

TEST(BufferedOutputStream, CloseDropsAFailedFlushAndClosesTheTarget) {
  RecordingOutputStream target;
  BufferedOutputStream out(&target, 8);
  writeText(out, "abc");
  target.failWrite = true;
  out.close();
  // The write inside flush() threw, so the target's flush was not reached either; its close still
  // was.
  EXPECT_EQ(target.calls, (Calls{"close"}));
  target.failWrite = false;
  // Lands behind the "abc" that the failed flush left in the buffer, hence the single "write:abcd"
  // below.
  writeText(out, "d");  // no closed state of its own
  out.flush();
  EXPECT_EQ(target.calls, (Calls{"close", "write:abcd", "flush"}));
}

TEST(BufferedOutputStream, DestroyingDiscardsUnflushedBytes) {
  RecordingOutputStream target;
  {
    // The inner scope ends the stream's life while the target is still there to be examined.
    BufferedOutputStream out(&target, 8);
    writeText(out, "abc");
  }
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { BufferedOutputStream(nullptr, 4); },
                                                  "BufferedOutputStream<init>"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { BufferedOutputStream(&target, 0); },
                                                      "BufferedOutputStream<init>"));
}

}  // namespace
}  // namespace buffered_output_stream_test
}  // namespace classlib
