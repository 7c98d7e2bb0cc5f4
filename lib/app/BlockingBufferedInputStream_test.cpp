// BlockingBufferedInputStream: a read returns the buffered bytes without
// touching the source, refills by one read of up to the whole buffer only
// when empty, and ends (never spins) when the source's input ends.
#include "lib/app/BlockingBufferedInputStream.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace blocking_buffered_input_stream_test {
namespace {

using testsupport::ScriptedInputStream;
using testsupport::throwsExactly;

TEST(BlockingBufferedInputStream, BufferedBytesComeFirstAndOnlyOnce) {
  ScriptedInputStream source("abcdefg");
  source.maxPerRead = 3;
  BlockingBufferedInputStream in(&source);
  uint8_t buffer[8] = {};
  EXPECT_EQ(in.read(buffer, 1), 1);
  EXPECT_EQ(source.lastAsked, 512);
  EXPECT_EQ(in.read(buffer, 5), 2);  // "bc", without the source
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "bc");
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(in.read(buffer, 5), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "def");
  EXPECT_EQ(source.reads, 2);
  EXPECT_EQ(in.available(), 1);
  EXPECT_EQ(in.read(), 'g');
}

TEST(BlockingBufferedInputStream, EndOfTheSourcesInputEndsTheRead) {
  ScriptedInputStream ended("");
  BlockingBufferedInputStream in(&ended, 16);
  uint8_t buffer[8];
  EXPECT_EQ(in.read(buffer, 8), -1);
  EXPECT_EQ(in.read(), -1);
  ScriptedInputStream stalled("");
  stalled.endResult = 0;
  BlockingBufferedInputStream stalledIn(&stalled, 16);
  EXPECT_EQ(stalledIn.read(buffer, 8), 0);
  EXPECT_EQ(stalledIn.read(), -1);
  EXPECT_EQ(stalled.reads, 2);
}

TEST(BlockingBufferedInputStream, CloseClosesTheSource) {
  ScriptedInputStream source("");
  BlockingBufferedInputStream in(&source);
  in.close();
  EXPECT_EQ(source.closes, 1);
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { BlockingBufferedInputStream(nullptr); },
                                                  "BlockingBufferedInputStream<init>"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { BlockingBufferedInputStream(&source, 0); }, "BlockingBufferedInputStream<init>"));
}

}  // namespace
}  // namespace blocking_buffered_input_stream_test
}  // namespace classlib
