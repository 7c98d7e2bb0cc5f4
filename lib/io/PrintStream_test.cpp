// PrintStream: what reaches the target and when it is flushed, with and
// without auto-flush; null texts; the final close.
#include "lib/io/PrintStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace print_stream_test {
namespace {

using testsupport::RecordingOutputStream;
using testsupport::throwsExactly;
using Calls = std::vector<std::string>;

TEST(PrintStream, AutoFlushFollowsEveryTextAndLineEnd) {
  RecordingOutputStream target;
  PrintStream out(&target, true);
  out.print(String("ab"));
  // "ab" holds no line feed, so the single flush comes from the array write alone.
  EXPECT_EQ(target.calls, (Calls{"write:ab", "flush"}));
  target.calls.clear();
  const String lines("a\nb");
  out.print(&lines);
  // One flush follows the array write and a second one follows because the printed text holds a
  // line feed.
  EXPECT_EQ(target.calls, (Calls{"write:a\nb", "flush", "flush"}));
  target.calls.clear();
  out.write(10);
  out.write(266);  // its low byte is a line feed too, but the value is not
  out.println();
  out.write(reinterpret_cast<const uint8_t*>("xy"), 2);
  // The second "byte:\n" comes from 266 = 256 + 10: the target gets its low byte, but no flush
  // follows. The third one is println(), which flushes.
  EXPECT_EQ(target.calls,
            (Calls{"byte:\n", "flush", "byte:\n", "byte:\n", "flush", "write:xy", "flush"}));
}

TEST(PrintStream, WithoutAutoFlushOnlyNullAndFlushFlush) {
  RecordingOutputStream target;
  PrintStream out(&target, false);
  out.print(String("a\n"));
  out.println();
  out.write(10);
  // The cast selects the pointer overload, which flushes even though auto-flush is off.
  out.print(static_cast<const String*>(nullptr));
  out.flush();
  // Neither the line feeds nor println() flush here; the two flushes belong to the null text and
  // to the explicit flush().
  EXPECT_EQ(target.calls,
            (Calls{"write:a\n", "byte:\n", "byte:\n", "write:null", "flush", "flush"}));
}

TEST(PrintStream, CloseIsFinalEvenWhenTheTargetFailsToClose) {
  RecordingOutputStream target;
  PrintStream out(&target, true);
  target.failClose = true;
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.close(); }, "RecordingOutputStream::close"));
  // failClose is still set, so a second call to the target's close() would throw again and fail
  // the test.
  out.close();
  const char* const closed = "PrintStream::checkStatus: stream closed";
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.print(String("a")); }, closed));
  EXPECT_TRUE(
      throwsExactly<IoException>([&] { out.print(static_cast<const String*>(nullptr)); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.println(); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.write('a'); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { out.flush(); }, closed));
  // Neither the failed close nor any refused call has left an entry in the target.
  EXPECT_TRUE(target.calls.empty());
}

TEST(PrintStream, DestroyingLeavesTheTargetAlone) {
  RecordingOutputStream target;
  { PrintStream out(&target, true); }
  // The inner block has destroyed the PrintStream, while the target is still alive to be
  // inspected.
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(
      throwsExactly<NullPointerException>([] { PrintStream(nullptr, true); }, "PrintStream::init"));
}

}  // namespace
}  // namespace print_stream_test
}  // namespace classlib
