/*
 * Runs IpAddr against a unit whose eth0 settings each test supplies, and checks that a Socket
 * reports the same local address.
 */
#include "matrixapp/net/IpAddr.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include "matrixapp/net/Socket.h"
#include "platform/TestUnit.h"

namespace {

TEST(IpAddr, ReadsTheAddressesOfEth0FromTheUnit) {
  platform::TestUnit unit{{"eth0_addr", "127.0.0.9"},
                          {"eth0_netmask", "255.255.0.0"},
                          {"eth0_hwaddr", "02:00:00:00:00:2a"}};
  IpAddr ipAddr;
  uint8_t address[4] = {};
  ASSERT_TRUE(ipAddr.retrieveIpAddress(address));
  EXPECT_EQ(std::vector<uint8_t>(address, address + 4), (std::vector<uint8_t>{127, 0, 0, 9}));
  uint8_t netmask[4] = {};
  ASSERT_TRUE(ipAddr.retrieveNetmask(netmask));
  EXPECT_EQ(std::vector<uint8_t>(netmask, netmask + 4), (std::vector<uint8_t>{255, 255, 0, 0}));
  uint8_t mac[6] = {};
  ASSERT_TRUE(ipAddr.retrieveEthernetAddress(mac));
  EXPECT_EQ(mac[0], 0x02);
  // The first and last bytes differ, so a reversed copy would show.
  EXPECT_EQ(mac[5], 0x2A);

  Socket socket(SOCK_DGRAM, 0);
  EXPECT_EQ(socket.getLocalAddress(), "127.0.0.9");
  testing::internal::CaptureStdout();
  // Depends on the retrieveIpAddress call above: printIp shows the remembered address, which
  // starts as 0.0.0.0.
  ipAddr.printIp();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "IpAddr::printIp - IpAddress = 127.0.0.9\n");
}

TEST(IpAddr, Eth0WithoutAddressGivesNone) {
  // The interface can be read here, but its address of 0 must be treated as no address.
  platform::TestUnit unit{{"eth0_addr", "0.0.0.0"}};
  IpAddr ipAddr;
  uint8_t address[4] = {};
  EXPECT_FALSE(ipAddr.retrieveIpAddress(address));
  Socket socket(SOCK_DGRAM, 0);
  EXPECT_EQ(socket.getLocalAddress(), "");
}

}  // namespace
