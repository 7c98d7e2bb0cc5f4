// eth0 and the routing table of the simulated unit.
#include "platform/SimNetwork.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/route.h>

#include "platform/TestUnit.h"

namespace platform {
namespace {

// A text that does not parse is reported with the text itself, but the test goes on with whatever
// the address holds by then.
uint32_t ip(const char* text) {
  uint32_t address = 0;
  EXPECT_TRUE(SimNetwork::parseAddress(text, address)) << text;
  return address;
}

// Each step changes several fields of one InterfaceInfo and names by flag which of them to write,
// so unit.conf can be checked both for what changed and for what had to stay.
TEST(SimNetwork, Eth0ComesFromUnitConfAndChangesStayThere) {
  TestUnit unit;
  InterfaceInfo info;
  ASSERT_TRUE(env().getInterface("eth0", info));
  EXPECT_EQ(info.address, ip("127.0.0.1"));
  EXPECT_EQ(info.netmask, ip("255.0.0.0"));
  EXPECT_EQ(info.broadcast, ip("127.255.255.255"));
  EXPECT_EQ(info.hwaddr[0], 0x02);
  EXPECT_EQ(info.hwaddr[5], 0x01);

  info.address = ip("127.0.0.9");
  info.netmask = ip("255.255.0.0");
  info.hwaddr[5] = 0xb3;
  ASSERT_TRUE(env().setInterface("eth0", info, kSetAddress));
  std::string conf = unit.readFile("unit.conf");
  EXPECT_NE(conf.find("eth0_addr=127.0.0.9\n"), std::string::npos);
  EXPECT_NE(conf.find("eth0_netmask=255.0.0.0\n"), std::string::npos) << "only the address";
  EXPECT_NE(conf.find("eth0_hwaddr=02:00:00:00:00:01\n"), std::string::npos) << "only the address";

  // While eth0 is up a hardware address is refused, after what comes
  // before it; taken down, it is taken.
  errno = 0;
  EXPECT_FALSE(env().setInterface("eth0", info, kSetNetmask | kSetHwaddr));
  EXPECT_EQ(errno, EBUSY);
  conf = unit.readFile("unit.conf");
  EXPECT_NE(conf.find("eth0_netmask=255.255.0.0\n"), std::string::npos);
  EXPECT_NE(conf.find("eth0_hwaddr=02:00:00:00:00:01\n"), std::string::npos);
  // eth0 is taken down through the same UnitConfig that SimNetwork refers to, so the next
  // setInterface() sees it without a new unit.
  ASSERT_TRUE(unit.env().config().set("eth0_up", "0"));
  ASSERT_TRUE(env().setInterface("eth0", info, kSetHwaddr));
  EXPECT_NE(unit.readFile("unit.conf").find("eth0_hwaddr=02:00:00:00:00:b3\n"), std::string::npos);
  InterfaceInfo again;
  ASSERT_TRUE(env().getInterface("eth0", again));
  EXPECT_EQ(again.address, ip("127.0.0.9"));

  EXPECT_FALSE(env().getInterface("eth1", again));
  EXPECT_EQ(errno, ENODEV);
}

TEST(SimNetwork, DefaultGatewayRoundTrip) {
  TestUnit unit;
  std::vector<RouteEntry> routes;
  ASSERT_TRUE(env().getRoutes(routes));
  ASSERT_EQ(routes.size(), 1u);  // the interface's own network
  EXPECT_EQ(routes[0].destination, ip("127.0.0.0"));
  EXPECT_EQ(routes[0].flags, static_cast<unsigned>(RTF_UP));

  // Destination and netmask keep their default of 0, which makes this the default route. That is
  // why it is expected under eth0_gateway and not in eth0_routes.
  RouteEntry fallback;
  fallback.interface = "eth0";
  fallback.gateway = ip("127.0.0.254");
  fallback.flags = RTF_UP | RTF_GATEWAY;
  ASSERT_TRUE(env().addRoute(fallback));
  EXPECT_FALSE(env().addRoute(fallback));
  EXPECT_EQ(errno, EEXIST);
  ASSERT_TRUE(env().getRoutes(routes));
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[1].gateway, ip("127.0.0.254"));
  // 3 is RTF_UP (1) with RTF_GATEWAY (2).
  EXPECT_EQ(routes[1].flags, 3u);
  EXPECT_NE(unit.readFile("unit.conf").find("eth0_gateway=127.0.0.254\n"), std::string::npos);
  // The kernel's text: the native value of the network-order bytes.
  const std::string proc = unit.readFile("proc/net/route");
  const bool bigEndian = htonl(1) == 1;
  EXPECT_NE(proc.find(bigEndian ? "eth0\t00000000\t7F0000FE\t0003\t"
                                : "eth0\t00000000\tFE00007F\t0003\t"),
            std::string::npos)
      << proc;

  // The second deletion must fail, which shows that the first one really removed the route. The
  // interface's own network stays in the table.
  ASSERT_TRUE(env().deleteRoute(fallback));
  EXPECT_FALSE(env().deleteRoute(fallback));
  EXPECT_EQ(errno, ESRCH);
  ASSERT_TRUE(env().getRoutes(routes));
  EXPECT_EQ(routes.size(), 1u);
}

TEST(SimNetwork, ARoutesMetricMtuWindowAndIrttAreKeptAndShown) {
  TestUnit unit;
  // The default route and a further one.
  const struct {
    const char* destination;
    const char* netmask;
    // The second row has four different numbers that are not 0, so two fields swapped on the way
    // through unit.conf would show. The first row covers fields left at 0.
    int metric, mtu, window, irtt;
  } cases[] = {{"0.0.0.0", "0.0.0.0", 3, 64, 0, 0},
               {"10.1.0.0", "255.255.0.0", 1, 1500, 8192, 300}};
  for (const auto& c : cases) {
    RouteEntry route;
    route.interface = "eth0";
    route.destination = ip(c.destination);
    route.netmask = ip(c.netmask);
    route.gateway = ip("127.0.0.2");
    route.flags = RTF_UP | RTF_GATEWAY;
    route.metric = c.metric;
    route.mtu = c.mtu;
    route.window = c.window;
    route.irtt = c.irtt;
    ASSERT_TRUE(env().addRoute(route)) << c.destination;
    std::vector<RouteEntry> routes;
    ASSERT_TRUE(env().getRoutes(routes));
    // back() is the route just added. The first pass leaves the eth0 network and the default
    // route; the second adds to the same unit, and its route comes after both.
    const RouteEntry& kept = routes.back();
    EXPECT_EQ(kept.destination, route.destination);
    EXPECT_EQ(kept.metric, c.metric) << c.destination;
    EXPECT_EQ(kept.mtu, c.mtu) << c.destination;
    EXPECT_EQ(kept.window, c.window) << c.destination;
    EXPECT_EQ(kept.irtt, c.irtt) << c.destination;
    // Metric after RefCnt and Use; MTU, Window and IRTT after the Mask.
    const std::string metric = "\t0003\t0\t0\t" + std::to_string(c.metric) + "\t";
    // For the second row this is "\t1500\t8192\t300\n". The newline pins irtt to the last column.
    const std::string rest = "\t" + std::to_string(c.mtu) + "\t" + std::to_string(c.window) + "\t" +
                             std::to_string(c.irtt) + "\n";
    const std::string proc = unit.readFile("proc/net/route");
    EXPECT_NE(proc.find(metric), std::string::npos) << proc;
    EXPECT_NE(proc.find(rest), std::string::npos) << proc;
  }
}

TEST(SimNetwork, FurtherRoutesAreKept) {
  TestUnit unit;
  RouteEntry net;
  net.interface = "eth0";
  net.destination = ip("10.1.0.0");
  net.netmask = ip("255.255.0.0");
  net.gateway = ip("127.0.0.2");
  net.flags = RTF_UP | RTF_GATEWAY;
  ASSERT_TRUE(env().addRoute(net));
  std::vector<RouteEntry> routes;
  ASSERT_TRUE(env().getRoutes(routes));
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[1].destination, net.destination);
  EXPECT_EQ(routes[1].netmask, net.netmask);
  EXPECT_EQ(routes[1].gateway, net.gateway);
  // The rest of the entry equals a route already stored, yet ENODEV is expected and not EEXIST:
  // the unknown interface decides before the duplicate does.
  net.interface = "eth1";
  EXPECT_FALSE(env().addRoute(net));
  EXPECT_EQ(errno, ENODEV);
}

TEST(SimNetwork, AGatewayOutsideEth0sNetworkIsRefused) {
  TestUnit unit;  // eth0 127.0.0.1/8
  RouteEntry route;
  route.interface = "eth0";
  route.flags = RTF_UP | RTF_GATEWAY;
  for (const char* gateway : {"192.168.1.1", "128.0.0.1", "126.255.255.254"}) {
    route.gateway = ip(gateway);
    errno = 0;
    EXPECT_FALSE(env().addRoute(route)) << gateway;
    EXPECT_EQ(errno, ENETUNREACH) << gateway;
    // The same gateway is tried again for a further route, as the two kinds of route are stored
    // under different keys.
    route.destination = ip("10.1.0.0");
    route.netmask = ip("255.255.0.0");
    EXPECT_FALSE(env().addRoute(route)) << gateway;
    // Back to 0, so that the next gateway is again tried as a default route first.
    route.destination = route.netmask = 0;
  }
  std::vector<RouteEntry> routes;
  ASSERT_TRUE(env().getRoutes(routes));
  EXPECT_EQ(routes.size(), 1u);
  EXPECT_NE(unit.readFile("unit.conf").find("eth0_gateway=0.0.0.0\n"), std::string::npos);
  route.gateway = ip("127.255.255.254");  // the last host of the network
  EXPECT_TRUE(env().addRoute(route));
}

}  // namespace
}  // namespace platform
