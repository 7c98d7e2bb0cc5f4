/*
 * Checks the 12-byte form, the printed text, release() and the link counts kept on a Device.
 * Devices are declared before the Links that use them, so the Links are destroyed first and can
 * still lower the count. The last test covers the printed form of a Device alone.
 */
#include "matrixapp/db/Link.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

const Uid kPod(0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x10, 0x07);

}  // namespace

TEST(Link, TwelveByteFormAndPrint) {
  Device device(kPod);
  Link link(129, 1, &device);
  link.setState(USED);
  link.setUserCount(1);
  uint8_t wire[Link::kWireSize];
  link.toBytes(wire);
  // Port 129 is 0x81, state USED is 1, bytes 2 to 9 are kPod, then remote port 1 and one user.
  const uint8_t expected[] = {0x81, 0x01, 0x01, 0x02, 0x03, 0x04,
                              0x05, 0x06, 0x10, 0x07, 0x01, 0x01};
  EXPECT_EQ(0, memcmp(wire, expected, sizeof expected));

  std::ostringstream out;
  link.print(out);
  // rfind with position 0 matches only at the start, so text after this prefix is not compared.
  EXPECT_EQ(
      out.str().rfind("0x81<->0x01 USED   C<1>Dev[0x01:0x02:0x03:040506:0x10:0x07][] C[1]]", 0), 0u)
      << out.str();

  link.setUserCount(300);
  link.toBytes(wire);
  // 300 is 0x12C, and the low byte 0x2C is what remains.
  EXPECT_EQ(wire[11], 0x2C);

  Link fromWire(expected);
  EXPECT_EQ(fromWire.localPort(), 129);
  EXPECT_EQ(fromWire.state(), USED);
  EXPECT_EQ(fromWire.remotePort(), 1);
  EXPECT_EQ(fromWire.userCount(), 1);
  EXPECT_EQ(fromWire.device(), nullptr);
}

TEST(Link, StateTwoPrintsNoStateText) {
  Link link(3, 1, nullptr);
  // 2 has no LinkState name, so stateText() gives an empty string.
  link.setState(2);
  std::ostringstream out;
  link.print(out);
  EXPECT_EQ(out.str(), "0x03<->0x01C<0>");
}

TEST(Link, ReleaseDropsUsersAndClearsRouteAtZero) {
  Device device(kPod);
  Link link(129, 1, &device);
  link.setRouteUid(kPod);
  link.setState(USED);
  link.setUserCount(1);
  EXPECT_TRUE(link.release());
  EXPECT_EQ(link.userCount(), 0);
  EXPECT_EQ(link.state(), UNUSED);
  EXPECT_FALSE(link.routeUid().isValid());
  EXPECT_FALSE(link.release());
  EXPECT_EQ(link.userCount(), 0);
}

TEST(Link, CountsFollowLinksAndCopiesOwnTheirDevice) {
  Device device(kPod);
  {
    Link a(129, 1, &device);
    Link b(130, 2, &device);
    EXPECT_EQ(device.linkCount(), 2);
    Link copy(a);  // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_NE(copy.device(), &device);
    // The Device copy carries the count of 2 along; copying the Link raises neither count.
    EXPECT_EQ(copy.device()->linkCount(), 2);
    EXPECT_EQ(device.linkCount(), 2);
  }
  // a and b lowered it once each, while copy left it alone.
  EXPECT_EQ(device.linkCount(), 0);
  device.decrementLinkCount();  // guarded: stays 0
  EXPECT_EQ(device.linkCount(), 0);
}

TEST(Device, PrintShowsBoardLetter) {
  Device device(kPod);
  SystemInformation info;
  // hardware block with board revision 7, block count 1
  const uint8_t list[] = {9, 2, 0, 0, 4, 16, 0, 0, 7, 1};
  ASSERT_EQ(info.read(list, sizeof list), 10);
  device.setSystemInformation(info);
  std::ostringstream out;
  out << device;
  EXPECT_NE(out.str().find("] Hw[H] Bt["), std::string::npos) << out.str();
}
