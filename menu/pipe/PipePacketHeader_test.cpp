// The pipe message header: its parameters, its ten bytes in the four
// writes the link makes, and reading it back with its refusals.
#include "menu/pipe/PipePacketHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace pipe_packet_header_test {
namespace {

using classlib::IllegalArgumentException;
using classlib::IoException;
using classlib::RuntimeException;
using classlib::testsupport::RecordingOutputStream;
using classlib::testsupport::ScriptedInputStream;
using classlib::testsupport::throwsExactly;

TEST(PipePacketHeaderTest, ParametersAreCheckedBeforeTheHeaderIsValid) {
  PipePacketHeader header;
  EXPECT_FALSE(header.isValid());
  // Each of the two refused calls breaks one rule and keeps the other, so the message shows which
  // check refused it.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { header.setParameters(4, 21); }, "PipePacketHeader::setParameters: protocolId"));
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>(
      [&] { header.setParameters(2, 0); }, "PipePacketHeader::setParameters: dataLength"));
  EXPECT_FALSE(header.isValid());
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { header.getDataLength(); },
                                              "PipePacketHeader::getDataLength"));
  EXPECT_TRUE(throwsExactly<RuntimeException>([&] { header.getProtocolId(); },
                                              "PipePacketHeader::getProtocolId"));
  RecordingOutputStream out;
  EXPECT_TRUE(
      throwsExactly<RuntimeException>([&] { header.writeTo(&out); }, "PipePacketHeader::writeTo"));
  // Length 1 is the smallest accepted, and the same object becomes valid in spite of the refusals
  // before.
  header.setParameters(3, 1);
  EXPECT_EQ(header.getProtocolId(), 3);
  EXPECT_EQ(header.getDataLength(), 1);
}

TEST(PipePacketHeaderTest, WritesTenBytesInFourWrites) {
  PipePacketHeader header;
  header.setParameters(2, 21);
  RecordingOutputStream out;
  header.writeTo(&out);
  // The recorder notes an int as one write of four bytes and a single byte as its own call. The
  // count of 10 is the six characters of "write:" plus those four bytes, needed because of the
  // zeros.
  EXPECT_EQ(out.calls,
            (std::vector<std::string>{std::string("write:\0\0\0\x0A", 10), "byte:\x01", "byte:\x02",
                                      std::string("write:\0\0\0\x15", 10)}));
  // The header is valid here, so the missing stream is the one reason to throw.
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { header.writeTo(nullptr); },
                                                            "PipePacketHeader::writeTo"));
}

TEST(PipePacketHeaderTest, ReadsAHeaderBackAndRefusesOtherLengthsAndVersions) {
  PipePacketHeader header;
  // The data length 00 00 01 02 is 1 * 256 + 2 = 258. Using two different bytes shows that the
  // high one comes first.
  ScriptedInputStream good(std::string("\0\0\0\x0A\x01\x03\0\0\x01\x02", 10));
  header.readFrom(&good);
  EXPECT_EQ(header.getProtocolId(), 3);
  EXPECT_EQ(header.getDataLength(), 258);

  // Refused headers leave the valid flag as it was.
  for (const std::string& bytes : {std::string("\0\0\0\x0E\x01\x02\0\0\0\x01", 10),
                                   std::string("\0\0\0\x0A\x02\x02\0\0\0\x01", 10)}) {
    // A new header for each case, so the flag starts out false. The first input has a header
    // length of 14, the second a version of 2, and the rest of both is acceptable.
    PipePacketHeader fresh;
    ScriptedInputStream in(bytes);
    EXPECT_TRUE(
        throwsExactly<IoException>([&] { fresh.readFrom(&in); }, "PipePacketHeader::readFrom"));
    EXPECT_FALSE(fresh.isValid());
  }
  // Ends after the version, so the length and version checks pass and reading the protocol byte
  // meets the end.
  ScriptedInputStream cut(std::string("\0\0\0\x0A\x01", 5));
  EXPECT_TRUE(throwsExactly<classlib::EofException>([&] { header.readFrom(&cut); },
                                                    "DataInputStream::readByte"));
  // Still valid from the first, good read, because a failed readFrom() does not clear the flag.
  EXPECT_TRUE(header.isValid());
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { header.readFrom(nullptr); },
                                                            "PipePacketHeader::readFrom"));
}

}  // namespace
}  // namespace pipe_packet_header_test
