// eth0 and the IPv4 routing table of the simulated unit, kept in unit.conf
// (see SimulatedEnv.h for the keys). Only "eth0" exists: other names fail
// with ENODEV. The machine's own interfaces and routes are never touched.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/UnitConfig.h"

namespace platform {

class SimNetwork {
 public:
  // `procRoute` is the file rewritten in the format of the kernel's
  // /proc/net/route after every change.
  SimNetwork(UnitConfig& config, std::string procRoute);

  bool getInterface(const std::string& name, InterfaceInfo& info) const;
  // EBUSY for a hardware address while eth0 is up (eth0_up, 1 by default),
  // after the settings before it were written, as the kernel does.
  bool setInterface(const std::string& name, const InterfaceInfo& info, unsigned settings);
  bool getRoutes(std::vector<RouteEntry>& routes) const;
  // EEXIST for a route already there; ENODEV for another interface;
  // ENETUNREACH for a gateway outside eth0's network.
  bool addRoute(const RouteEntry& route);
  // ESRCH when no route matches destination, netmask and (when not 0)
  // gateway.
  bool deleteRoute(const RouteEntry& route);
  void writeProcRoute() const;

  static bool parseAddress(const std::string& text, uint32_t& address);
  static std::string formatAddress(uint32_t address);

 private:
  // eth0_gateway; 0 when there is none or it does not parse.
  uint32_t defaultGateway() const;
  bool onEth0Network(uint32_t address) const;
  std::vector<RouteEntry> extraRoutes() const;
  bool saveExtraRoutes(const std::vector<RouteEntry>& routes);

  UnitConfig& config_;
  std::string procRoute_;
  mutable std::mutex lock_;
};

}  // namespace platform
