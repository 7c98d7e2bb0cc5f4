// OutputStreamWriter: each write form becomes one write of the target,
// long texts pass whole, and closing is final once the target closed.
#include "lib/io/OutputStreamWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace output_stream_writer_test {
namespace {

using testsupport::RecordingOutputStream;
using testsupport::throwsExactly;
using Calls = std::vector<std::string>;

TEST(OutputStreamWriter, EachWriteIsOneWriteOfTheTarget) {
  RecordingOutputStream target;
  OutputStreamWriter writer(&target);
  const std::string forty(40, 'x');
  // Forty characters ask for 80 bytes, more than the first 64, so the buffer is replaced and the
  // text must still arrive in one piece.
  writer.write(String(forty.c_str()));  // longer than the first conversion array
  writer.write(String("abcdefgh"), 2, 3);
  // An empty text is not skipped: the target sees a write of length 0, recorded as "write:".
  writer.write(String(""));
  writer.write(0x17A);  // the low 8 bits: 'z'
  writer.write("pqrs", 1, 2);
  writer.write("uv", 2);
  writer.flush();
  EXPECT_EQ(target.calls, (Calls{"write:" + forty, "write:cde", "write:", "write:z", "write:qr",
                                 "write:uv", "flush"}));
  // The end is 2 + 5 = 7, past the three characters of the text, and String's own error comes
  // through unchanged.
  EXPECT_TRUE(throwsExactly<StringIndexOutOfBoundsException>(
      [&] { writer.write(String("abc"), 2, 5); }, "String::getChars: srcEnd=7"));
}

TEST(OutputStreamWriter, CloseIsFinalOnceTheTargetClosed) {
  RecordingOutputStream target;
  OutputStreamWriter writer(&target);
  target.failClose = true;
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.close(); }, "RecordingOutputStream::close"));
  // The refused close did not mark the writer closed, so this reaches the target.
  writer.flush();  // still open
  target.failClose = false;
  writer.close();
  writer.close();
  // The refused close is not in the record, and the single "close" shows that the last call
  // stopped at the writer.
  EXPECT_EQ(target.calls, (Calls{"flush", "close"}));
  const char* const closed = "OutputStreamWriter::checkStatus: writer closed";
  // Each form of use is tried, because each one has to reach the status check.
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.flush(); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.write(String("a")); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.write('a'); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.write("a", 1); }, closed));
  EXPECT_TRUE(throwsExactly<IoException>([&] { writer.write("a", 0, 1); }, closed));
}

TEST(OutputStreamWriter, DestroyingLeavesTheTargetAlone) {
  RecordingOutputStream target;
  { OutputStreamWriter writer(&target); }
  // The target belongs to the caller, who may go on using it after the writer is gone.
  EXPECT_TRUE(target.calls.empty());
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { OutputStreamWriter(nullptr); },
                                                  "OutputStreamWriter<init>"));
}

}  // namespace
}  // namespace output_stream_writer_test
}  // namespace classlib
