// BufferedInputStream: refills ask only for what the source reports as
// available, so reads never block and return what there is.
#include "lib/app/BufferedInputStream.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace buffered_input_stream_test {
namespace {

using testsupport::ScriptedInputStream;
using testsupport::throwsExactly;

// The source holds three bytes but reports none as available, so refill() must not read from it;
// the count of 0 reads proves that.
TEST(BufferedInputStream, NothingAvailableReadsNothing) {
  ScriptedInputStream source("abc");
  source.reportedAvailable = {0};
  BufferedInputStream in(&source, 16);
  uint8_t buffer[10];
  EXPECT_EQ(in.read(buffer, 10), 0);
  EXPECT_EQ(in.read(), -1);
  EXPECT_EQ(source.reads, 0);
}

TEST(BufferedInputStream, RefillsWithWhatIsAvailableUpToTheBufferSize) {
  ScriptedInputStream source("0123456789");
  BufferedInputStream in(&source, 4);
  EXPECT_EQ(in.read(), '0');
  EXPECT_EQ(source.lastAsked, 4);
  // The first refill took 4 of the 10 bytes: 6 remain in the source, and 3 are buffered after the
  // one-byte read.
  EXPECT_EQ(in.available(), 6 + 3);
  uint8_t buffer[16] = {};
  EXPECT_EQ(in.read(buffer, 16), 9);  // three buffered, then refills of 4 and 2
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "123456789");
  // The last refill found 0 bytes available and made no read, so the request for 2 bytes is still
  // the latest one.
  EXPECT_EQ(source.lastAsked, 2);
  EXPECT_EQ(in.read(buffer, 16), 0);
  EXPECT_EQ(in.read(buffer, 0), 0);
}

// Closing is passed straight on to the source. The constructor refuses a null source and a size of
// 0, both under the name of this class.
TEST(BufferedInputStream, CloseClosesTheSource) {
  ScriptedInputStream source("");
  BufferedInputStream in(&source, 4);
  in.close();
  EXPECT_EQ(source.closes, 1);
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { BufferedInputStream(nullptr, 4); },
                                                  "BufferedInputStream<init>"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { BufferedInputStream(&source, 0); },
                                                      "BufferedInputStream<init>"));
}

}  // namespace
}  // namespace buffered_input_stream_test
}  // namespace classlib
