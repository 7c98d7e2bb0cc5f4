// The route table against a simulated unit's routing table: the kernel's
// file format on this processor's byte order, its refusals, and the
// default gateway set, replaced, kept and removed through the platform.
#include "menu/network/RouteTable.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "lib/testsupport/FileFixtures.h"
#include "lib/testsupport/ThrowsExactly.h"
#include "platform/TestUnit.h"

namespace route_table_test {
namespace {

using classlib::testsupport::bytesOf;
using classlib::testsupport::throwsExactly;

// The table skips the first line without looking at it, so a fixture that left this out would lose
// its first route.
const char kHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const classlib::String kEth0("eth0");

// An address as the kernel prints it: the native value of its
// network-order bytes.
std::string field(uint32_t address) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(htonl(address)));
  return text;
}

InetAddress address(const char* text) { return InetAddress(classlib::String(text)); }

// Each test gets a fresh fixture and so its own simulated unit; gateway changes do not carry over
// from one test to the next.
class RouteTableTest : public ::testing::Test {
 protected:
  // Replaces the listing only. The gateway in unit.conf stays as it was, which lets a test make
  // the two disagree.
  void writeRoutes(const std::string& text) {
    classlib::testsupport::writeFile(unit_.file("proc/net/route"), text);
  }

  // The configured gateway shows up as eth0's default route, so a table built before any
  // writeRoutes() starts with 10.0.0.1.
  platform::TestUnit unit_{
      {"eth0_addr", "10.0.0.5"}, {"eth0_netmask", "255.255.255.0"}, {"eth0_gateway", "10.0.0.1"}};
};

TEST_F(RouteTableTest, ReadsTheKernelsLinesOnThisByteOrder) {
  // The second row has spaces around it and a blank line after it: the row must still parse, and
  // the blank line must not count as a third. Metric 10 reads as 16, and MTU 5DC as 5 * 256 + 13 *
  // 16 + 12 = 1500.
  writeRoutes(std::string(kHeader) + "eth0\t00000000\t" + field(0xC0A80101) +
              "\t0003\t0\t0\t10\t00000000\t0\t0\t0\n"
              "  eth0\t" +
              field(0x0A000000) + "\t00000000\t0001\t0\t0\t0\t" + field(0xFFFFFF00) +
              "\t5DC\t0\t0  \n\n");
  const RouteTable table;
  ASSERT_EQ(table.size(), 2);
  EXPECT_EQ(bytesOf(table.entryAt(0).getGateway().getHostAddress()), "192.168.1.1");
  EXPECT_EQ(table.entryAt(0).getMetric(), 16);  // every number is hexadecimal
  EXPECT_EQ(table.entryAt(1).getMtu(), 1500);
  EXPECT_EQ(bytesOf(table.getDefaultGateway(kEth0).getHostAddress()), "192.168.1.1");
  EXPECT_EQ(bytesOf(table.toString()),
            "RouteTable\n"
            "RouteTableEntry [interface=eth0, destination=0.0.0.0, gateway=192.168.1.1, "
            "netmask=0.0.0.0, flags=UG]\n"
            "RouteTableEntry [interface=eth0, destination=10.0.0.0, gateway=0.0.0.0, "
            "netmask=255.255.255.0, flags=U]\n");
  RouteTableEntry plain;
  EXPECT_EQ(bytesOf(plain.toString()),
            "RouteTableEntry [interface=, destination=0.0.0.0, gateway=0.0.0.0, "
            "netmask=0.0.0.0, flags=none]");
  // 0x23F is 0x200 plus 0x3F, which sets all seven flags that have a letter.
  plain.setFlags(0x23F);
  EXPECT_NE(bytesOf(plain.toString()).find("flags=UGHRDM!]"), std::string::npos);
}

TEST_F(RouteTableTest, OnlyAHeaderIsAnEmptyTable) {
  writeRoutes(kHeader);
  const RouteTable table;
  EXPECT_EQ(table.size(), 0);
  // isValid() is what tells "no default route" apart here, since an unset address also prints as
  // 0.0.0.0.
  EXPECT_FALSE(table.getDefaultGateway(kEth0).isValid());
  EXPECT_EQ(bytesOf(table.toString()), "RouteTable");
}

TEST_F(RouteTableTest, ALineWithoutElevenFieldsEndsTheReading) {
  // Ten fields, with the last column left out. The constructor reads the table, so building one is
  // enough to throw.
  writeRoutes(std::string(kHeader) + "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\n");
  EXPECT_TRUE(throwsExactly<classlib::RuntimeException>(
      [] { RouteTable table; }, "RouteTable::parseLine: unknown entry format"));
}

TEST_F(RouteTableTest, TheDefaultGatewayIsKeptReplacedAndRemoved) {
  RouteTable table;
  EXPECT_EQ(bytesOf(table.getDefaultGateway(kEth0).getHostAddress()), "10.0.0.1");
  // The gateway the snapshot holds already asks the system nothing (the
  // system has another one, so a removal would be refused).
  writeRoutes(std::string(kHeader) + "eth0\t00000000\t" + field(0x0A00004D) +
              "\t0003\t0\t0\t0\t00000000\t0\t0\t0\n");
  RouteTable stale;
  stale.setDefaultGateway(kEth0, address("10.0.0.77"));
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_gateway=10.0.0.1\n"), std::string::npos);

  table.setDefaultGateway(kEth0, address("10.0.0.254"));
  EXPECT_EQ(bytesOf(table.getDefaultGateway(kEth0).getHostAddress()), "10.0.0.1");  // a snapshot
  table.refresh();
  EXPECT_EQ(bytesOf(table.getDefaultGateway(kEth0).getHostAddress()), "10.0.0.254");
  EXPECT_NE(unit_.readFile("unit.conf").find("eth0_gateway=10.0.0.254\n"), std::string::npos);

  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [&] { table.addGateway(kEth0, InetAddress(), address("10.0.0.254")); },
      "RouteTable::addGateway: gateway already present"));
  table.removeDefaultGateway(kEth0);
  // Without this refresh the snapshot would still hold the route, and the second removal would
  // send another deletion instead of doing nothing.
  table.refresh();
  EXPECT_FALSE(table.getDefaultGateway(kEth0).isValid());
  table.removeDefaultGateway(kEth0);  // none: nothing happens
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [&] { table.removeGateway(kEth0, InetAddress(), address("10.0.0.254")); },
      "RouteTable::removeGateway: no such gateway"));
  // With no default route in the snapshot, only the addition is sent.
  table.setDefaultGateway(kEth0, address("10.0.0.2"));
  table.refresh();
  EXPECT_EQ(bytesOf(table.getDefaultGateway(kEth0).getHostAddress()), "10.0.0.2");
}

TEST_F(RouteTableTest, AnAddedRouteCarriesTheEntrysMetricMtuWindowAndIrtt) {
  RouteTable table;
  table.addGateway(kEth0, address("10.9.0.0"), address("10.0.0.1"));
  // A new entry's defaults: metric 0, MTU 64, window 0, IRTT 0 (the
  // kernel prints them in decimal).
  EXPECT_NE(unit_.readFile("proc/net/route")
                .find("\t" + field(0x0A000001) + "\t0003\t0\t0\t0\t" + field(0) + "\t64\t0\t0\n"),
            std::string::npos)
      << unit_.readFile("proc/net/route");
  table.refresh();
  const RouteTableEntry* added = nullptr;
  // Searched by destination, because the table also holds the default route and the test should
  // not depend on the order of the rows.
  for (int i = 0; i < table.size(); ++i)
    if (bytesOf(table.entryAt(i).getDestination().getHostAddress()) == "10.9.0.0")
      added = &table.entryAt(i);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->getMtu(), 0x64);  // every number is read as hexadecimal
}

TEST_F(RouteTableTest, ARefusedChangeIsReportedWithTheSystemsReason) {
  RouteTable table;
  // The snapshot has no default route for eth1, so no deletion is tried and the refused request is
  // the addition.
  EXPECT_TRUE(throwsExactly<classlib::IoException>(
      [&] { table.setDefaultGateway("eth1", address("10.0.0.9")); },
      std::string("RouteTable::updateRoute: ioctl:") + std::strerror(ENODEV)));
}

}  // namespace
}  // namespace route_table_test
