// A datagram's buffer and peer: refused bytes, lengths and ports.
#include "menu/network/DatagramPacket.h"

#include <gtest/gtest.h>

#include "lib/testsupport/ThrowsExactly.h"

namespace datagram_packet_test {
namespace {

using classlib::IllegalArgumentException;
using classlib::NullPointerException;
using classlib::testsupport::throwsExactly;

// Covers the accepted values: the constructor's buffer, then a replacement buffer and a peer, with
// the port at its upper limit.
TEST(DatagramPacketTest, HoldsTheCallersBytesAndItsPeer) {
  uint8_t bytes[8] = {};
  DatagramPacket packet(bytes, 8);
  EXPECT_EQ(packet.getData(), bytes);
  EXPECT_EQ(packet.getLength(), 8);
  EXPECT_FALSE(packet.getAddress().isValid());
  // A pointer into the middle of the array shows that the packet keeps exactly the pointer it was
  // given.
  packet.setData(bytes + 2, 3);
  packet.setAddress(InetAddress(0x7F000001u));
  packet.setPort(65535);
  EXPECT_EQ(packet.getData(), bytes + 2);
  EXPECT_EQ(packet.getLength(), 3);
  EXPECT_EQ(packet.getAddress().toValue(), 0x7F000001u);
  EXPECT_EQ(packet.getPort(), 65535);
}

// Each refusal is checked for both exception type and message, and the reads at the end show that
// the packet still holds its first state.
TEST(DatagramPacketTest, RefusesNoBytesEmptyLengthsAndBadPorts) {
  uint8_t bytes[4] = {};
  DatagramPacket packet(bytes, 4);
  EXPECT_TRUE(throwsExactly<NullPointerException>([&] { packet.setData(nullptr, 4); },
                                                  "DatagramPacket::setData"));
  // 0 is the largest refused length; 1 would be accepted.
  for (int length : {0, -1})
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { packet.setData(bytes, length); },
                                                        "DatagramPacket::setData: invalid length"))
        << length;
  // The constructor reports setData()'s message because it does its checks there.
  EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { DatagramPacket(bytes, 0); },
                                                      "DatagramPacket::setData: invalid length"));
  // The nearest values outside each end of the range 0 to 65535.
  for (int port : {-1, 65536})
    EXPECT_TRUE(throwsExactly<IllegalArgumentException>([&] { packet.setPort(port); },
                                                        "DatagramPacket::setPort: invalid port"))
        << port;
  EXPECT_EQ(packet.getLength(), 4);  // refused values change nothing
  EXPECT_EQ(packet.getPort(), 0);
}

}  // namespace
}  // namespace datagram_packet_test
