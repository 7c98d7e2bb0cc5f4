// The frame streams of the update engine: the worked frames both ways,
// frame search, unescaping, checksum, limits and the end of the input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lib/app/BlockingBufferedInputStream.h"
#include "matrixapp/update/engine/BdtpAcknowledge.h"
#include "matrixapp/update/engine/BdtpApplicationMessage.h"
#include "matrixapp/update/engine/BdtpFrame.h"
#include "matrixapp/update/engine/BdtpInvalidChecksumException.h"
#include "matrixapp/update/engine/BdtpPacketInputStream.h"
#include "matrixapp/update/engine/BdtpPacketOutputStream.h"
#include "matrixapp/update/engine/BdtpTestSupport.h"

namespace bdtp_streams_test {
namespace {

using bdtp_test::Bytes;
using bdtp_test::contentOf;
using bdtp_test::frameOf;
using bdtp_test::FrameSource;
using bdtp_test::thrownBy;
using classlib::testsupport::RecordingOutputStream;
using classlib::testsupport::ScriptedInputStream;

// The left operand is a copy, so the shared frames in the table stay unchanged when tests chain
// them into longer inputs.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Built from a range, so a 0x00 byte inside a frame does not cut the text short.
std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The content is what a packet supplies: four header bytes, the last of them counting the bytes
// that follow. The frame adds the leader 0x9B, a checksum and the trailer 0x9C, and replaces each
// reserved byte by 0x9A and the byte minus 0x9A.
struct WorkedFrame {
  Bytes content;
  Bytes frame;
};

// Content and frame as the link's description gives them.
const WorkedFrame kWorkedFrames[] = {
    {{0x85, 0x60, 0x60, 0x01, 0x01}, {0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x82, 0x9C}},
    {{0x45, 0x60, 0x60, 0x00}, {0x9B, 0x45, 0x60, 0x60, 0x00, 0xC4, 0x9C}},
    {{0x00, 0x70, 0x70, 0x01, 0x45}, {0x9B, 0x00, 0x70, 0x70, 0x01, 0x45, 0xA3, 0x9C}},
    {{0x05, 0x70, 0x70, 0x02, 0x71, 0x9B},
     {0x9B, 0x05, 0x70, 0x70, 0x02, 0x71, 0x9A, 0x01, 0x3C, 0x9C}},
    {{0x05, 0x60, 0x60, 0x01, 0x66}, {0x9B, 0x05, 0x60, 0x60, 0x01, 0x66, 0x9A, 0x69, 0x9C}},
    // Those of the application's link layer and of the device socket.
    {{0x47, 0x60, 0x60, 0x00}, {0x9B, 0x47, 0x60, 0x60, 0x00, 0xC2, 0x9C}},
    {{0x87, 0x60, 0x60, 0x01, 0x01}, {0x9B, 0x87, 0x60, 0x60, 0x01, 0x01, 0x80, 0x9C}},
    {{0x9B, 0x60, 0x60, 0x01, 0x04}, {0x9B, 0x9A, 0x01, 0x60, 0x60, 0x01, 0x04, 0xCF, 0x9C}},
    {{0x6C, 0x60, 0x60, 0x00}, {0x9B, 0x6C, 0x60, 0x60, 0x00, 0x9A, 0x69, 0x9C}},
    {{0x87, 0x60, 0x60, 0x01, 0x04}, {0x9B, 0x87, 0x60, 0x60, 0x01, 0x04, 0x7D, 0x9C}},
};

// The checksum brings leader, decoded bytes, checksum and trailer, plus 0x9A for each escape, to a
// multiple of 0x100. The first row sums to 0x300 with 0x82. In the fifth, 0x9D would complete the
// sum but needs an escape itself; that escape counts too, which leaves 0x03, written as 0x9A 0x69.
TEST(BdtpFrameStreams, WorkedFramesAreWrittenByteForByte) {
  for (const WorkedFrame& w : kWorkedFrames) EXPECT_EQ(frameOf(w.content), w.frame);
}

TEST(BdtpFrameStreams, WorkedFramesReadBackAsTheirContent) {
  for (const WorkedFrame& w : kWorkedFrames) {
    FrameSource source(w.frame);
    EXPECT_EQ(source.next(), w.content);
    // Nothing may be left over: the reader has to consume the trailer along with the frame.
    EXPECT_EQ(source.left(), 0);
  }
}

// The five packets are built in the order of the table's first five rows, since the loop at the
// end compares them by index. The first byte joins type and sequence number, as in 0x40 + 5 =
// 0x45.
TEST(BdtpFrameStreams, PacketsWriteThemselvesAsOneFrameEach) {
  RecordingOutputStream device;
  BdtpPacketOutputStream frames(&device);
  BdtpAcknowledge(5, BdtpAcknowledge::kAckOk).writeTo(&frames);
  BdtpPacket(0x40, 5, 0x60, 0x60).writeTo(&frames);
  BdtpApplicationMessage(0, 0x45).writeTo(&frames);
  // A payload byte equal to the leader has to leave escaped, or a reader would take it for the
  // start of a new frame.
  const uint8_t leader = 0x9B;
  BdtpApplicationMessage(5, 0x71, &leader, 1).writeTo(&frames);
  BdtpPacket(0x00, 5, 0x60, 0x60, 0x66).writeTo(&frames);
  // Each frame reaches the device in one write of its own.
  std::vector<std::string> writes;
  for (const std::string& call : device.calls) {
    if (call != "flush") writes.push_back(call);
  }
  // Fatal on a mismatch, because the loop below indexes five entries.
  ASSERT_EQ(writes.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(writes[i], "write:" + asText(kWorkedFrames[i].frame));
}

TEST(BdtpFrameStreams, TheContentIsFollowedByItsChecksum) {
  FrameSource source(kWorkedFrames[0].frame);
  uint8_t buffer[8] = {};
  // The result counts the content alone, 5 bytes, although the checksum is stored right behind it.
  // A caller's buffer therefore needs room for more than the content it expects.
  EXPECT_EQ(source.frames().read(buffer, 8), 5);
  EXPECT_EQ(buffer[5], 0x82);
}

TEST(BdtpFrameStreams, NoiseAndAbandonedFramesAreSkipped) {
  const Bytes ackOk = kWorkedFrames[0].frame;
  const Bytes poll = kWorkedFrames[1].frame;
  // The 0x9A directly before the first leader must not escape it: outside a frame that byte is
  // noise like the others. Later 0x9B 0x11 opens a frame that the next leader abandons.
  FrameSource source(Bytes{0x00, 0x9C, 0x11, 0x9A} + ackOk + Bytes{0x9B, 0x11} + poll +
                     Bytes{0x12} + ackOk);
  EXPECT_EQ(source.next(), kWorkedFrames[0].content);
  EXPECT_EQ(source.next(), kWorkedFrames[1].content);  // restarted at the second leader
  EXPECT_EQ(source.next(), kWorkedFrames[0].content);
  EXPECT_EQ(thrownBy([&] { source.next(); }),
            "IoException: BdtpRawPacketInputStream::seekLeaderCode");
}

TEST(BdtpFrameStreams, EscapedBytesRoundTrip) {
  const Bytes content = {0x00, 0x70, 0x70, 0x05, 0x9A, 0x9B, 0x9C, 0x9D, 0x99};
  const Bytes frame = frameOf(content);
  const Bytes escaped = {0x9A, 0x00, 0x9A, 0x01, 0x9A, 0x02, 0x9A, 0x03, 0x99};
  // Index 5 follows the leader and four header bytes. Four escaped pairs and the plain 0x99 make 9
  // bytes, hence the end at 14. 0x99 lies just below the reserved range 0x9A to 0x9D and travels
  // as it is.
  EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 14), escaped);
  EXPECT_EQ(FrameSource(frame).next(), content);

  // Every byte after an escape decodes as itself plus 0x9A; the checksum
  // (0x64 here, from the sum rule) still decides.
  EXPECT_EQ(FrameSource({0x9B, 0x00, 0x70, 0x70, 0x01, 0x9A, 0x50, 0x64, 0x9C}).next(),
            (Bytes{0x00, 0x70, 0x70, 0x01, 0xEA}));
}

TEST(BdtpFrameStreams, DamagedFramesAreReportedAndTheNextOneIsRead) {
  const Bytes good = kWorkedFrames[0].frame;
  // The first two are too short to hold a header, and bytesRead counts the leader and trailer too.
  // The third has its checksum one too high, 0x83 for 0x82. In the last the trailer stands where
  // the byte after an escape belongs.
  const struct {
    Bytes frame;
    const char* thrown;
  } cases[] = {
      {{0x9B, 0x9C},
       "IllegalArgumentException: BdtpPacketInputStream::read(Ubyte[],int): bytesRead=2"},
      {{0x9B, 0x00, 0x9C},
       "IllegalArgumentException: BdtpPacketInputStream::read(Ubyte[],int): bytesRead=3"},
      {{0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x83, 0x9C},
       "BdtpInvalidChecksumException: BdtpPacketInputStream::read(Ubyte[],int)"},
      {{0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x9A, 0x9C},
       "IoException: BdtpPacketInputStream::read(Ubyte[],int): invalid escape sequence"},
  };
  for (const auto& c : cases) {
    FrameSource source(c.frame + good);
    EXPECT_EQ(thrownBy([&] { source.next(); }), c.thrown);
    // The failed read must have used up the damaged frame to its trailer; otherwise this one would
    // meet its remains.
    EXPECT_EQ(source.next(), kWorkedFrames[0].content);
  }
}

TEST(BdtpFrameStreams, AChecksumFailureCarriesTheFramesSequenceNumber) {
  FrameSource source({0x9B, 0x85, 0x60, 0x60, 0x01, 0x01, 0x83, 0x9C});
  uint8_t buffer[16];
  try {
    source.frames().read(buffer, sizeof buffer);
    FAIL() << "the damaged frame was taken";
  } catch (BdtpInvalidChecksumException* e) {
    // 0x85 is type 0x80 plus sequence number 5, so the receiver can still tell which packet was
    // damaged.
    EXPECT_EQ(e->getSequenceNumber(), 5);
    // The exception is thrown as a pointer, so the handler that catches it has to delete it.
    delete e;
  }
}

TEST(BdtpFrameStreams, AFrameLongerThanTheBufferIsRefusedBeforeItOverruns) {
  // Unescaped this frame has 8 bytes, but its checksum travels as two, which makes 9. The limit
  // applies to the raw bytes, so a buffer of 8 is too small for it.
  const Bytes nine = kWorkedFrames[4].frame;
  ASSERT_EQ(nine.size(), 9u);
  FrameSource source(nine + kWorkedFrames[0].frame);
  EXPECT_EQ(thrownBy([&] { source.next(8); }), "IoException: ByteArrayOutputStream::write");
  EXPECT_EQ(source.next(8), kWorkedFrames[0].content);  // 8 raw bytes fit

  // A raw frame beyond 259 bytes never fits, whatever the caller's buffer.
  FrameSource longest(Bytes{0x9B} + Bytes(258, 0x11) + Bytes{0x9C});
  EXPECT_EQ(thrownBy([&] { longest.next(1000); }), "IoException: ByteArrayOutputStream::write");
}

TEST(BdtpFrameStreams, TheLargestContentTravelsEscapedInTwoWrites) {
  // Each content byte doubles to 512. They add up to a multiple of 0x100, as do their escapes, so
  // the checksum is 0xC9 and needs no escape: 1 + 512 + 2 = 515 bytes, sent as 512 and 3.
  Bytes content(BdtpPacket::kMaxLength, 0x9A);
  RecordingOutputStream device;
  BdtpPacketOutputStream frames(&device);
  frames.write(content.data(), static_cast<int>(content.size()));
  ASSERT_EQ(device.calls.size(), 4u);  // a full buffer, then the rest
  EXPECT_EQ(device.calls[0].size(), std::string("write:").size() + 512);
  EXPECT_EQ(device.calls[1], "flush");
  EXPECT_EQ(device.calls[3], "flush");
  const Bytes frame = bdtp_test::bytesOf(device.bytes());
  EXPECT_EQ(frame.size(), 1 + 2 * content.size() + 2);
  EXPECT_EQ(thrownBy([&] { FrameSource(frame).next(); }),
            "IoException: ByteArrayOutputStream::write");  // longer than any reader takes

  // Unescaped, the largest content fits the largest frame a reader takes.
  Bytes plain(BdtpPacket::kMaxLength, 0x11);
  // 256 content bytes with leader, checksum and trailer make 259, just the reader's limit. The
  // filler 0x11 and the resulting checksum need no escapes.
  EXPECT_EQ(FrameSource(frameOf(plain)).next(BdtpFrame::kMaxUnescapedFrameLength), plain);
}

TEST(BdtpFrameStreams, ContentLongerThanAPacketIsRefusedBeforeItIsBuffered) {
  RecordingOutputStream device;
  BdtpPacketOutputStream frames(&device);
  const Bytes content(BdtpPacket::kMaxLength + 1, 0x11);
  EXPECT_EQ(thrownBy([&] { frames.write(content.data(), static_cast<int>(content.size())); }),
            "IllegalArgumentException: BdtpPacketOutputStream::write: content too long");
  EXPECT_TRUE(device.calls.empty());
  // The same stream is used again to show that the refused content left nothing behind in its
  // buffer.
  frames.write(kWorkedFrames[1].content.data(), 4);
  EXPECT_EQ(bdtp_test::bytesOf(device.bytes()), kWorkedFrames[1].frame);
}

TEST(BdtpFrameStreams, AFrameThatFailedToLeaveIsNotSentInFrontOfTheNext) {
  // One that fits the buffer, and one that escapes beyond it and fails on
  // its first half.
  const Bytes shortContent = kWorkedFrames[3].content;
  // Each 0x9B becomes two bytes, so 512 bytes are due before the checksum and the first full
  // buffer goes out early.
  const Bytes longContent(BdtpPacket::kMaxLength, 0x9B);
  for (const Bytes& failed : {shortContent, longContent}) {
    RecordingOutputStream device;
    BdtpPacketOutputStream frames(&device);
    device.failWrite = true;
    EXPECT_EQ(thrownBy([&] { frames.write(failed.data(), static_cast<int>(failed.size())); }),
              "IoException: RecordingOutputStream::write");
    device.failWrite = false;
    frames.write(kWorkedFrames[1].content.data(), 4);
    // Exactly one frame may arrive. Bytes kept from the failed write would show up in front of it.
    EXPECT_EQ(bdtp_test::bytesOf(device.bytes()), kWorkedFrames[1].frame);
  }
}

// A source that ends its input by returning 0, read through the blocking
// buffer as the data link is.
class SilentEnd {
 public:
  explicit SilentEnd(const Bytes& bytes) : source_(asText(bytes)) { source_.endResult = 0; }
  BdtpPacketInputStream& frames() { return frames_; }
  int reads() const { return source_.reads; }

 private:
  // Each stream is given the address of the one above it, so the declaration order matters:
  // sources are built first and destroyed last.
  ScriptedInputStream source_;
  classlib::BlockingBufferedInputStream buffered_{&source_};
  BdtpPacketInputStream frames_{&buffered_};
};

TEST(BdtpFrameStreams, ASourceThatDeliversNothingEndsTheReadInsteadOfLooping) {
  uint8_t buffer[16];
  SilentEnd empty({0x11, 0x22});
  EXPECT_EQ(thrownBy([&] { empty.frames().read(buffer, 16); }),
            "IoException: BdtpRawPacketInputStream::seekLeaderCode");
  EXPECT_EQ(thrownBy([&] { empty.frames().read(buffer, 16); }),
            "IoException: BdtpRawPacketInputStream::seekLeaderCode");
  // Three reads allow one that delivers the two bytes and one empty read for each call; a reader
  // that kept retrying would exceed that.
  EXPECT_LE(empty.reads(), 3);

  // Here the leader was found, so the end is reported by the frame read and not by the search for
  // a leader.
  SilentEnd cut({0x9B, 0x85, 0x60});
  EXPECT_EQ(thrownBy([&] { cut.frames().read(buffer, 16); }),
            "IoException: BdtpRawPacketInputStream::read(Ubyte[],int)");
}

// Hands out its bytes and throws a read time-out once, at `failAt`.
class TimeOutOnce : public classlib::Object, public classlib::InputStream {
 public:
  TimeOutOnce(Bytes bytes, size_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}
  int available() override { return static_cast<int>(bytes_.size() - next_); }
  void close() override {}
  int read() override {
    // Thrown before next_ moves on, so no byte is lost: the next call delivers the byte at
    // failAt_.
    if (next_ == failAt_ && !failed_) {
      failed_ = true;
      throw new classlib::InterruptedIoException("TimeOutOnce::read");
    }
    // The result is an int, so a 0xFF byte comes out as 255 and stays distinct from -1, the end.
    return next_ < bytes_.size() ? bytes_[next_++] : -1;
  }
  // Reports the end at once, so the frame reader gets its bytes through the single-byte read().
  int read(uint8_t*, int) override { return -1; }

 private:
  Bytes bytes_;
  size_t failAt_;
  size_t next_ = 0;
  bool failed_ = false;
};

TEST(BdtpFrameStreams, ASourceFailurePassesThroughAndLosesOnlyTheFrameBegun) {
  // The time-out comes after 0x9B 0x85 0x60. The next read starts a new search, skips the other
  // five bytes of that frame as noise and returns the second frame.
  TimeOutOnce source(kWorkedFrames[0].frame + kWorkedFrames[1].frame, 3);
  BdtpPacketInputStream frames(&source);
  uint8_t buffer[16];
  EXPECT_EQ(thrownBy([&] { frames.read(buffer, 16); }),
            "InterruptedIoException: TimeOutOnce::read");
  EXPECT_EQ(frames.read(buffer, 16), 4);
  EXPECT_EQ(Bytes(buffer, buffer + 4), kWorkedFrames[1].content);
}

TEST(BdtpFrameStreams, ClosedStreamsRefuseUse) {
  FrameSource source(kWorkedFrames[0].frame);
  source.frames().close();
  EXPECT_EQ(thrownBy([&] { source.next(); }),
            "IoException: BdtpRawPacketInputStream::checkStatus: stream closed");
  // All 8 bytes of the frame are still there: the refused read did not touch the source.
  EXPECT_EQ(source.left(), 8);  // the source stays as it was

  RecordingOutputStream device;
  BdtpPacketOutputStream frames(&device);
  frames.close();
  EXPECT_EQ(device.calls, (std::vector<std::string>{"close"}));
  EXPECT_EQ(thrownBy([&] { frames.write(kWorkedFrames[1].content.data(), 4); }),
            "IoException: BdtpPacketOutputStream::checkStatus: data link closed");
  EXPECT_EQ(thrownBy([&] { frames.flush(); }),
            "IoException: BdtpPacketOutputStream::checkStatus: data link closed");
}

}  // namespace
}  // namespace bdtp_streams_test
