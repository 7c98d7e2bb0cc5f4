// The raw packet of the menu's notifications: the Control packet byte for
// byte, how it is written and printed, and what is refused.
#include "menu/pipe/PaxonPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/testsupport/RecordingStreams.h"
#include "lib/testsupport/ThrowsExactly.h"

namespace paxon_packet_test {
namespace {

using classlib::CorvaneUid;
using classlib::testsupport::bytesOf;
using classlib::testsupport::RecordingOutputStream;
using classlib::testsupport::throwsExactly;

const CorvaneUid kUnit(0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x20, 0x00, true);
// The explicit length is needed because the text holds zero bytes, at which a plain C string would
// end. The third byte is 21 - 3 = 18, or 0x12.
const std::string kControlBytes(
    "\x60\x60\x12\x45"
    "\x01\x02\x03\x04\x05\x06\x20\x00"
    "\x01\x00\x00\x00\x00\x00\x77\x00"
    "\x53",
    21);

TEST(PaxonPacketTest, AControlPacketGoesOutInOneWriteAndAFlush) {
  PaxonPacket packet;
  // The source is passed first although the destination comes first in the bytes. The purpose 83
  // is 0x53, the last byte expected.
  packet.buildControl(&CorvaneUid::menuSourceUid, &kUnit, 83);
  EXPECT_TRUE(packet.isValid());
  EXPECT_EQ(packet.getLength(), 21);
  EXPECT_EQ(packet.getCommand(), 0x45);
  RecordingOutputStream out;
  packet.writeTo(&out);
  // The recorder lists calls, not just bytes, so a packet sent in two parts would fail here even
  // with the right content.
  EXPECT_EQ(out.calls, (std::vector<std::string>{"write:" + kControlBytes, "flush"}));
  EXPECT_EQ(bytesOf(packet.toString()),
            "PaxonPacket [60 60 12 45 1 2 3 4 5 6 20 0 1 0 0 0 0 0 77 0 53]");
}

TEST(PaxonPacketTest, AFilledPacketIsNotValidUntilMarkedSo) {
  PaxonPacket packet;
  EXPECT_EQ(bytesOf(packet.toString()), "PaxonPacket [packet invalid]");
  // No identifiers: eight zero bytes each.
  packet.setUidPacket(0x60, 0x45, 21, nullptr, nullptr, 83);
  EXPECT_FALSE(packet.isValid());
  RecordingOutputStream out;
  EXPECT_TRUE(throwsExactly<classlib::RuntimeException>([&] { packet.writeTo(&out); },
                                                        "PaxonPacket::writeTo: packet invalid"));
  // writeTo() checks validity before it touches the stream, so neither a write nor a flush was
  // recorded.
  EXPECT_TRUE(out.calls.empty());
  EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>([&] { packet.getLength(); },
                                                                "PaxonPacket::checkPacketValid"));
  EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>([&] { packet.getCommand(); },
                                                                "PaxonPacket::checkPacketValid"));
  EXPECT_EQ(bytesOf(packet.toString()), "PaxonPacket [packet invalid]");
}

TEST(PaxonPacketTest, RefusalsOfTheStreamTheIdentifiersAndTheLength) {
  PaxonPacket packet;
  // A valid packet to start with leaves the null stream as the one cause of the first exception.
  // It also lets the later check show that a failed rebuild takes the validity away.
  packet.buildControl(&CorvaneUid::menuSourceUid, &kUnit, 83);
  EXPECT_TRUE(throwsExactly<classlib::NullPointerException>([&] { packet.writeTo(nullptr); },
                                                            "PaxonPacket::writeTo"));
  // The unit's identifier was never read: the packet cannot be built.
  const CorvaneUid notValid;
  // The destination is written before the source, so this throws after the four header bytes have
  // been replaced and before the source field is reached.
  EXPECT_TRUE(throwsExactly<classlib::RuntimeException>(
      [&] { packet.buildControl(&CorvaneUid::menuSourceUid, &notValid, 83); },
      "CorvaneUid::writeTo: invalid UID"));
  EXPECT_FALSE(packet.isValid());
  // The nearest lengths outside the accepted range of 21 to 260.
  for (int length : {20, 261}) {
    EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>(
        [&] { packet.setUidPacket(0x60, 0x45, length, nullptr, nullptr, 0); },
        "PaxonPacket::setUidPacket"));
  }
}

}  // namespace
}  // namespace paxon_packet_test
