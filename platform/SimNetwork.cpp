/*
 * Simulates the network settings of one interface, eth0, on top of the unit's configuration.
 * Addresses, the default gateway and further routes are stored as text under eth0_ keys and parsed
 * again on each read, so no second copy can drift from them. The interface's own network route is
 * not stored but worked out from address and netmask. Changes are made under lock_ and end by
 * rewriting the route file, so programs that read that file see the new table.
 */
#include "platform/SimNetwork.h"

#include <arpa/inet.h>
#include <net/route.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/StateFile.h"

namespace platform {

namespace {

const char kEth0[] = "eth0";

// Sets ENODEV for any other name, so callers can return false straight away.
bool isEth0(const std::string& name) {
  if (name == kEth0) return true;
  errno = ENODEV;
  return false;
}

// Asks for exactly six conversions: fewer means a short address, and a seventh, caught by extra,
// means text after it. bytes is written only on success.
bool parseHwaddr(const std::string& text, uint8_t (&bytes)[6]) {
  unsigned b[6];
  char extra;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &extra) != 6)
    return false;
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(b[i]);
  return true;
}

// 18 is six pairs of digits, five colons and the terminator.
std::string formatHwaddr(const uint8_t (&bytes)[6]) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

// "metric/mtu/window/irtt", decimal.
std::string formatRouteOptions(const RouteEntry& route) {
  return std::to_string(route.metric) + "/" + std::to_string(route.mtu) + "/" +
         std::to_string(route.window) + "/" + std::to_string(route.irtt);
}

// Missing or unreadable values are 0.
void parseRouteOptions(const std::string& text, RouteEntry& route) {
  // The order must match formatRouteOptions, since the fields carry no names. "2/1500" sets metric
  // 2 and mtu 1500 and leaves window and irtt as they were.
  int* const values[] = {&route.metric, &route.mtu, &route.window, &route.irtt};
  std::stringstream fields(text);
  std::string field;
  for (int* value : values)
    if (std::getline(fields, field, '/')) *value = std::atoi(field.c_str());
}

// Not symmetric: b is the route asked for, and a gateway of 0 in it matches any gateway, while a
// is a route that exists.
bool sameRoute(const RouteEntry& a, const RouteEntry& b) {
  return a.destination == b.destination && a.netmask == b.netmask &&
         (b.gateway == 0 || a.gateway == b.gateway);
}

}  // namespace

SimNetwork::SimNetwork(UnitConfig& config, std::string procRoute)
    : config_(config), procRoute_(std::move(procRoute)) {}

bool SimNetwork::parseAddress(const std::string& text, uint32_t& address) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

std::string SimNetwork::formatAddress(uint32_t address) {
  in_addr raw{};
  raw.s_addr = htonl(address);
  char text[INET_ADDRSTRLEN];
  return ::inet_ntop(AF_INET, &raw, text, sizeof text) ? text : "0.0.0.0";
}

// Keys that are not set fall back to a loopback address, so a fresh configuration still has a
// usable interface. One unreadable value fails the whole call with EADDRNOTAVAIL and leaves info
// alone.
bool SimNetwork::getInterface(const std::string& name, InterfaceInfo& info) const {
  if (!isEth0(name)) return false;
  InterfaceInfo read;
  const bool ok = parseAddress(config_.get("eth0_addr", "127.0.0.1"), read.address) &&
                  parseAddress(config_.get("eth0_netmask", "255.0.0.0"), read.netmask) &&
                  parseAddress(config_.get("eth0_broadcast", "127.255.255.255"), read.broadcast) &&
                  parseHwaddr(config_.get("eth0_hwaddr", "02:00:00:00:00:01"), read.hwaddr);
  if (!ok) {
    errno = EADDRNOTAVAIL;
    return false;
  }
  info = read;
  return true;
}

bool SimNetwork::setInterface(const std::string& name, const InterfaceInfo& info,
                              unsigned settings) {
  if (!isEth0(name)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  // Each value is stored separately and the first failure skips the rest; values already stored
  // stay.
  const bool ok =
      (!(settings & kSetAddress) || config_.set("eth0_addr", formatAddress(info.address))) &&
      (!(settings & kSetNetmask) || config_.set("eth0_netmask", formatAddress(info.netmask))) &&
      (!(settings & kSetBroadcast) || config_.set("eth0_broadcast", formatAddress(info.broadcast)));
  // Done even after a failure, because the address may have changed and the file must show what is
  // now stored.
  writeProcRoute();
  if (!ok) {
    errno = EIO;
    return false;
  }
  if (!(settings & kSetHwaddr)) return true;
  // Checked after the addresses are stored, so a call that sets both keeps the new addresses even
  // when it ends in EBUSY.
  if (config_.get("eth0_up", "1") != "0") {
    errno = EBUSY;  // as the kernel: a running interface keeps its address
    return false;
  }
  if (config_.set("eth0_hwaddr", formatHwaddr(info.hwaddr))) return true;
  errno = EIO;
  return false;
}

std::vector<RouteEntry> SimNetwork::extraRoutes() const {
  std::vector<RouteEntry> routes;
  std::stringstream list(config_.get("eth0_routes", ""));
  for (std::string item; std::getline(list, item, ',');) {
    std::stringstream fields(item);
    std::string dest, mask, gateway, flags, options;
    if (!std::getline(fields, dest, '/') || !std::getline(fields, mask, '/') ||
        !std::getline(fields, gateway, '/') || !std::getline(fields, flags, '/'))
      continue;
    // Takes the rest of the entry, slashes included; entries without options are still accepted.
    std::getline(fields, options);
    RouteEntry route;
    route.interface = kEth0;
    if (!parseAddress(dest, route.destination) || !parseAddress(mask, route.netmask) ||
        !parseAddress(gateway, route.gateway))
      continue;
    route.flags = static_cast<unsigned>(std::strtoul(flags.c_str(), nullptr, 10));
    parseRouteOptions(options, route);
    routes.push_back(route);
  }
  return routes;
}

// Writes the form extraRoutes reads, replacing the whole list; an empty list clears the key.
bool SimNetwork::saveExtraRoutes(const std::vector<RouteEntry>& routes) {
  std::string list;
  for (const auto& r : routes) {
    if (!list.empty()) list += ",";
    list += formatAddress(r.destination) + "/" + formatAddress(r.netmask) + "/" +
            formatAddress(r.gateway) + "/" + std::to_string(r.flags) + "/" + formatRouteOptions(r);
  }
  return config_.set("eth0_routes", list);
}

bool SimNetwork::onEth0Network(uint32_t address) const {
  InterfaceInfo eth0;
  return getInterface(kEth0, eth0) && (address & eth0.netmask) == (eth0.address & eth0.netmask);
}

uint32_t SimNetwork::defaultGateway() const {
  uint32_t gateway = 0;
  return parseAddress(config_.get("eth0_gateway", "0.0.0.0"), gateway) ? gateway : 0;
}

// Lists the interface's own network first, then the default route, then the stored extras. Takes
// no lock itself, since addRoute and writeProcRoute call it while lock_ is held and a std::mutex
// cannot be locked twice by one thread.
bool SimNetwork::getRoutes(std::vector<RouteEntry>& routes) const {
  routes.clear();
  InterfaceInfo eth0;
  if (getInterface(kEth0, eth0)) {
    RouteEntry own;
    own.interface = kEth0;
    own.destination = eth0.address & eth0.netmask;
    own.netmask = eth0.netmask;
    own.flags = RTF_UP;
    routes.push_back(own);
  }
  if (const uint32_t gateway = defaultGateway()) {
    RouteEntry fallback;
    fallback.interface = kEth0;
    fallback.gateway = gateway;
    fallback.flags = RTF_UP | RTF_GATEWAY;
    parseRouteOptions(config_.get("eth0_gateway_options", ""), fallback);
    routes.push_back(fallback);
  }
  for (const auto& route : extraRoutes()) routes.push_back(route);
  return true;
}

bool SimNetwork::addRoute(const RouteEntry& route) {
  if (!isEth0(route.interface)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<RouteEntry> present;
  getRoutes(present);
  // Destination, netmask and gateway together identify a route; a different metric or flags does
  // not make a new one.
  for (const auto& r : present)
    if (r.destination == route.destination && r.netmask == route.netmask &&
        r.gateway == route.gateway) {
      errno = EEXIST;
      return false;
    }
  if (route.gateway != 0 && !onEth0Network(route.gateway)) {
    errno = ENETUNREACH;  // as the kernel: a gateway must be reachable directly
    return false;
  }
  bool ok;
  // The default route has its own keys, and only one can exist: a second one with another gateway
  // passes the check above but stops at EEXIST here. Without a gateway it is stored among the
  // extras.
  if (route.destination == 0 && route.netmask == 0 && route.gateway != 0) {
    if (defaultGateway() != 0) {
      errno = EEXIST;
      return false;
    }
    ok = config_.set("eth0_gateway", formatAddress(route.gateway)) &&
         config_.set("eth0_gateway_options", formatRouteOptions(route));
  } else {
    std::vector<RouteEntry> extra = extraRoutes();
    extra.push_back(route);
    extra.back().interface = kEth0;
    ok = saveExtraRoutes(extra);
  }
  writeProcRoute();
  if (!ok) errno = EIO;
  return ok;
}

// Tries the default route first, then the extras, and removes at most one route. The interface's
// own network route is in neither place, so asking for it gives ESRCH unless a stored extra
// matches.
bool SimNetwork::deleteRoute(const RouteEntry& route) {
  std::lock_guard<std::mutex> hold(lock_);
  bool ok = false;
  bool found = false;
  RouteEntry fallback;
  if (const uint32_t current = defaultGateway()) {
    fallback.gateway = current;
    if (sameRoute(fallback, route)) {
      found = true;
      ok = config_.set("eth0_gateway", "0.0.0.0") && config_.set("eth0_gateway_options", "");
    }
  }
  if (!found) {
    std::vector<RouteEntry> extra = extraRoutes();
    for (auto it = extra.begin(); it != extra.end(); ++it) {
      if (!sameRoute(*it, route)) continue;
      // erase invalidates the iterator, so the loop must be left right after saving.
      extra.erase(it);
      found = true;
      ok = saveExtraRoutes(extra);
      break;
    }
  }
  if (!found) {
    errno = ESRCH;
    return false;
  }
  writeProcRoute();
  if (!ok) errno = EIO;
  return ok;
}

void SimNetwork::writeProcRoute() const {
  std::vector<RouteEntry> routes;
  getRoutes(routes);
  std::string text =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // The kernel prints each address as the native value of its network-order
  // bytes, so readers convert with htonl on any byte order.
  const auto word = [](uint32_t address) {
    char field[9];
    std::snprintf(field, sizeof field, "%08X", static_cast<unsigned>(htonl(address)));
    return std::string(field);
  };
  for (const auto& r : routes) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%04X", r.flags);
    // Metric, MTU, Window and IRTT in decimal, as the kernel prints them.
    text += r.interface + "\t" + word(r.destination) + "\t" + word(r.gateway) + "\t" + flags +
            "\t0\t0\t" + std::to_string(r.metric) + "\t" + word(r.netmask) + "\t" +
            std::to_string(r.mtu) + "\t" + std::to_string(r.window) + "\t" +
            std::to_string(r.irtt) + "\n";
  }
  // Replaces the file in one step, so a reader does not meet a half-written table.
  writeFileAtomically(procRoute_, text);
}

}  // namespace platform
