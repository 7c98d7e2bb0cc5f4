// eth0 of a simulated unit through NetworkDevice: values read, address and
// netmask set with the broadcast address that goes with them and never the
// hardware address, a hardware address refused while the interface is up,
// and refused names.
#include "menu/network/NetworkDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace network_device_test {
namespace {

using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

TEST(NetworkDeviceTest, ReadsAndSetsEth0) {
  platform::TestUnit unit{{"eth0_addr", "10.0.0.5"},
                          {"eth0_netmask", "255.255.255.0"},
                          {"eth0_hwaddr", "00:0A:5E:1F:02:B3"}};
  EXPECT_EQ(bytesOf(NetworkDevice::getAddress("eth0").getHostAddress()), "10.0.0.5");
  EXPECT_EQ(bytesOf(NetworkDevice::getNetmask("eth0").getHostAddress()), "255.255.255.0");
  EXPECT_EQ(bytesOf(NetworkDevice::getHardwareAddress("eth0").toString()), "00:0a:5e:1f:02:b3");

  NetworkDevice::setAddress("eth0", InetAddress(classlib::String("192.168.1.20")));
  std::string conf = unit.readFile("unit.conf");
  EXPECT_NE(conf.find("eth0_addr=192.168.1.20\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("eth0_broadcast=192.168.1.255\n"), std::string::npos) << conf;
  NetworkDevice::setNetmask("eth0", InetAddress(classlib::String("255.255.0.0")));
  conf = unit.readFile("unit.conf");
  EXPECT_NE(conf.find("eth0_netmask=255.255.0.0\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("eth0_broadcast=192.168.255.255\n"), std::string::npos) << conf;
  EXPECT_EQ(bytesOf(NetworkDevice::getAddress("eth0").getHostAddress()), "192.168.1.20");

  EXPECT_NE(conf.find("eth0_hwaddr=00:0A:5E:1F:02:B3\n"), std::string::npos)
      << "the hardware address is not written with them";

  // A running interface refuses a new hardware address; one taken down
  // takes it.
  const MacAddress other(classlib::String("02:00:00:00:00:07"));
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [&] { NetworkDevice::setHardwareAddress("eth0", other); },
      std::string("NetworkDevice::setIoctl: ") + std::strerror(EBUSY)));
  EXPECT_EQ(bytesOf(NetworkDevice::getHardwareAddress("eth0").toString()), "00:0a:5e:1f:02:b3");
  ASSERT_TRUE(unit.env().config().set("eth0_up", "0"));
  NetworkDevice::setHardwareAddress("eth0", other);
  EXPECT_EQ(bytesOf(NetworkDevice::getHardwareAddress("eth0").toString()), "02:00:00:00:00:07");
}

TEST(NetworkDeviceTest, RefusedNamesAndInterfaces) {
  platform::TestUnit unit;
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [] { NetworkDevice::getAddress("eth1"); },
      std::string("NetworkDevice::getIoctl: ") + std::strerror(ENODEV)));
  EXPECT_TRUE(throwsExactly<classlib::IllegalArgumentException>(
      [] { NetworkDevice::getAddress(std::string(17, 'e').c_str()); },
      "MacAddress::checkDeviceName"));
}

}  // namespace
}  // namespace network_device_test
