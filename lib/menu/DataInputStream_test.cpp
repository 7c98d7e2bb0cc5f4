// DataInputStream: big-endian values from the Part's byte examples, ends of
// stream inside a value, sources that deliver little or nothing, and
// readFully overridden by a subclass.
#include "lib/menu/DataInputStream.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/io/ByteArrayInputStream.h"
#include "lib/lang/Exception.h"
#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace classlib {
namespace data_input_stream_test {
namespace {

using testsupport::ScriptedInputStream;
using testsupport::throwsExactly;

TEST(DataInputStream, ValuesAreBigEndian) {
  const uint8_t bytes[] = {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFE, 0x80, 0x02, 0x00, 0x12, 0x34};
  ByteArrayInputStream source(bytes, sizeof bytes);
  DataInputStream in(&source);
  // FF FE is 0xFF << 8 | 0xFE = 65534; with sign extension it would be -2.
  EXPECT_EQ(in.readShort(), 65534);
  EXPECT_EQ(in.readInt(), -2);
  // 0x80 comes back as 128 because the byte is returned unsigned.
  EXPECT_EQ(in.readByte(), 128);
  // The byte is 0x02, which shows that true does not need exactly 1.
  EXPECT_TRUE(in.readBoolean());
  EXPECT_FALSE(in.readBoolean());
  EXPECT_EQ(in.available(), 2);
  EXPECT_EQ(in.read(), 0x12);
  uint8_t buffer[4];
  // Only 0x34 is left, so the request for four bytes returns a short count of 1, and the end shows
  // up as -1 on the next read.
  EXPECT_EQ(in.read(buffer, 4), 1);
  EXPECT_EQ(in.read(buffer, 4), -1);
  EXPECT_EQ(in.read(), -1);
}

TEST(DataInputStream, EndOfStreamInsideAValueThrows) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteArrayInputStream source(bytes, 3);
  DataInputStream in(&source);
  // readInt() wants four bytes and gets three, so the failure carries the name of readFully and
  // not of readInt.
  EXPECT_TRUE(throwsExactly<EofException>([&] { in.readInt(); }, "DataInputStream::readFully"));
  EXPECT_EQ(source.available(), 0);  // the three bytes were consumed
  // The source is empty from here on: the one-byte reads fail under their own names, readShort()
  // again under that of readFully.
  EXPECT_TRUE(
      throwsExactly<EofException>([&] { in.readBoolean(); }, "DataInputStream::readBoolean"));
  EXPECT_TRUE(throwsExactly<EofException>([&] { in.readByte(); }, "DataInputStream::readByte"));
  EXPECT_TRUE(throwsExactly<EofException>([&] { in.readShort(); }, "DataInputStream::readFully"));
}

TEST(DataInputStream, ReadFullyGathersSmallReadsAndStopsOnNothing) {
  ScriptedInputStream trickle("abcdef");
  trickle.maxPerRead = 1;
  DataInputStream in(&trickle);
  uint8_t buffer[8] = {'.', '.', '.', '.', '.', '.', '.', '.'};
  // Fills buffer[2] to buffer[6]. The dots left on both sides show that nothing outside that range
  // is written.
  in.readFully(buffer, 2, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "..abcde.");
  // With one byte per read, five bytes take five reads; the 'f' is never asked for.
  EXPECT_EQ(trickle.reads, 5);

  // A source that delivers nothing without ending: an end, not a loop.
  ScriptedInputStream stalled("f");
  // Once its text is used up, this source returns 0 instead of a negative count.
  stalled.endResult = 0;
  DataInputStream stalledIn(&stalled);
  EXPECT_TRUE(throwsExactly<EofException>([&] { stalledIn.readFully(buffer, 4); },
                                          "DataInputStream::readFully"));
  // The first read delivered 'f' and the second returned 0, so the byte stays in the buffer and no
  // third read follows.
  EXPECT_EQ(buffer[0], 'f');
  EXPECT_EQ(stalled.reads, 2);
}

// Reads every value as the bytes 0x01 0x02 ...
class CountingDataInputStream : public DataInputStream {
 public:
  using DataInputStream::DataInputStream;
  using DataInputStream::readFully;
  // Ignores the source. The using declaration above keeps the three-argument overload visible,
  // which this override would otherwise hide.
  void readFully(uint8_t* buffer, int length) override {
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
  }
};

TEST(DataInputStream, NumbersReadThroughTheVirtualReadFully) {
  ScriptedInputStream empty("");
  CountingDataInputStream in(&empty);
  // The source is empty, so these values can only come from the override: bytes 1 and 2 make
  // 0x0102.
  EXPECT_EQ(in.readShort(), 0x0102);
  EXPECT_EQ(in.readInt(), 0x01020304);
  EXPECT_EQ(empty.reads, 0);
}

TEST(DataInputStream, PlainOperationsGoToTheSource) {
  ScriptedInputStream source("xy");
  DataInputStream in(&source);
  EXPECT_EQ(in.available(), 2);
  in.close();
  EXPECT_EQ(source.closes, 1);
  EXPECT_TRUE(throwsExactly<NullPointerException>([] { DataInputStream(nullptr); },
                                                  "DataInputStream<init>"));
}

}  // namespace
}  // namespace data_input_stream_test
}  // namespace classlib
